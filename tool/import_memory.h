// import_memory.h - skrivel.ids, what the import remembers between runs.
//
// The import takes each message of the area once, whatever stops it or
// runs beside it, by writing down what it is about to do before it does it:
//
//   1. under the wall's lock, the new wall is staged beside skrivel.dat
//      (written and flushed under a name only the import uses);
//   2. this file is replaced, naming every message taken or passed and, as
//      `pending`, the OneLiners of this run with the staged file's stamp and
//      where in the log their records go;
//   3. the log records are appended;
//   4. the staged wall is renamed over skrivel.dat.
//
// A run that finds the staged file still there, with the stamp its memory
// names, knows that step 4 never happened: it adds the pending OneLiners to
// the wall as it is now, and appends their records unless the log already
// holds them where step 3 put them.  A staged file with any other stamp is
// from a run stopped before step 2, which remembered nothing: it is removed,
// and the messages are taken anew.  Nothing is added to the wall that the
// memory does not name, and nothing the memory names is lost.
//
// The messages are known by their MSGID (or, for one without, a CRC of its
// author, date and text), so a tosser that packs and renumbers its area
// cannot make the import take an old message again; the number and key of
// the newest message passed tell cheaply whether it did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One OneLiner of a run: who wrote it (name and system, as the log names
// them), its text, and whether that run appends its log record.
struct ImportItem {
    std::string who;
    std::string text;
    bool logged = false;
};

struct ImportPending {
    uint64_t staged = 0;      // the staged wall's stamp; 0 when the run staged none
    int64_t log_offset = 0;   // the log's size before the run appended to it
    std::vector<ImportItem> items;
};

struct ImportMemory {
    long last = 0;                   // the highest message number passed
    std::string last_key;            // that message's key, empty when not known
    std::vector<long> retry;         // messages found half written, to be read again
    ImportPending pending;           // the last run's OneLiners
    std::vector<std::string> keys;   // every message passed, oldest first
};

// false when the file is missing, cannot be read or is no memory file: the
// import then starts afresh.  The one-line form of earlier versions ("last
// N" and the MSGIDs) is read too.
bool import_memory_read(const char* dos_name, ImportMemory* m);
// The file as a whole; the oldest keys beyond `kept` are left out.
bool import_memory_write(const char* dos_name, const ImportMemory& m, size_t kept);
