// skrivel.ids: the memory of the import, as text, one record a line.
//
//   skrivel.ids 2
//   last N KEY             the newest message passed, and its key
//   retry N                a message found half written (any number of lines)
//   pending STAMP OFFSET   the last run's staged wall (hex) and log offset
//   oneliner L WHO<TAB>TEXT   one OneLiner of that run; L 1 when it logged it
//   seen                   then every key passed, oldest first
//
// Names and texts hold no control bytes (the import drops them), so neither
// a tab nor a line end can be part of one.
#include "tool/import_memory.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"

namespace {

constexpr const char* MAGIC = "skrivel.ids 2";
constexpr size_t LINE = 512;

bool starts(const char* line, const char* word) { return std::strncmp(line, word, std::strlen(word)) == 0; }

// What follows "last N " or "retry N": the number, and where its rest begins.
long number_at(const char* text, const char** rest) {
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    *rest = *end == ' ' ? end + 1 : end;
    return n;
}

bool read_item(const char* text, ImportItem* item) {
    const char* tab = std::strchr(text + 2, '\t');
    if ((text[0] != '0' && text[0] != '1') || text[1] != ' ' || tab == nullptr) return false;
    item->logged = text[0] == '1';
    item->who.assign(text + 2, tab);
    item->text = tab + 1;
    return true;
}

// One record before "seen"; false when it is none.
bool read_record(const char* line, ImportMemory* m) {
    const char* rest = nullptr;
    if (starts(line, "last ")) {
        m->last = number_at(line + 5, &rest);
        m->last_key = rest;
    } else if (starts(line, "retry ")) {
        m->retry.push_back(number_at(line + 6, &rest));
    } else if (starts(line, "pending ")) {
        char* end = nullptr;
        m->pending.staged = std::strtoull(line + 8, &end, 16);
        m->pending.log_offset = std::strtoll(end, nullptr, 10);
    } else if (starts(line, "oneliner ")) {
        ImportItem item;
        if (!read_item(line + 9, &item)) return false;
        m->pending.items.push_back(item);
    } else {
        return false;
    }
    return true;
}

// The earlier form: "last N", then the MSGIDs.  The number's message is not
// known by its key, so the first run reads the whole area once.
void read_keys(HostFile* f, ImportMemory* m) {
    char line[LINE];
    while (host_file_gets(line, sizeof line, f)) {
        line[std::strcspn(line, "\n")] = '\0';
        if (*line) m->keys.emplace_back(line);
    }
}

bool read_from(HostFile* f, ImportMemory* m) {
    char line[LINE];
    if (!host_file_gets(line, sizeof line, f)) return false;
    line[std::strcspn(line, "\n")] = '\0';
    if (starts(line, "last ")) {
        m->last = std::strtol(line + 5, nullptr, 10);
        read_keys(f, m);
        return true;
    }
    if (std::strcmp(line, MAGIC) != 0) return false;
    while (host_file_gets(line, sizeof line, f)) {
        line[std::strcspn(line, "\n")] = '\0';
        if (std::strcmp(line, "seen") == 0) {
            read_keys(f, m);
            return true;
        }
        if (!read_record(line, m)) return false;
    }
    return false;   // cut off before its keys
}

}   // namespace

bool import_memory_read(const char* dos_name, ImportMemory* m) {
    *m = ImportMemory{};
    HostFile* f = host_file_open(dos_name, "r");
    if (!f) return false;
    bool ok = read_from(f, m);
    host_file_close(f);
    if (!ok) *m = ImportMemory{};
    return ok;
}

bool import_memory_write(const char* dos_name, const ImportMemory& m, size_t kept) {
    std::string text = std::string(MAGIC) + "\nlast " + std::to_string(m.last) + " " + m.last_key + "\n";
    for (long n : m.retry) text += "retry " + std::to_string(n) + "\n";
    char pending[64];
    std::snprintf(pending, sizeof pending, "pending %" PRIx64 " %" PRId64 "\n", m.pending.staged,
                  m.pending.log_offset);
    text += pending;
    for (const ImportItem& item : m.pending.items)
        text += std::string("oneliner ") + (item.logged ? "1 " : "0 ") + item.who + "\t" + item.text + "\n";
    text += "seen\n";
    size_t from = m.keys.size() > kept ? m.keys.size() - kept : 0;
    for (size_t i = from; i < m.keys.size(); ++i) text += m.keys[i] + "\n";
    return host_file_replace(dos_name, text.data(), text.size());
}
