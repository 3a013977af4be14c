// DOS file streams: names resolved as DOS would, and DOS text mode, in which
// CR LF ends a line on disk while the program sees a lone LF.  BBS software
// on this machine may write its drop files with either line end.
#include "platform/host.h"
#include "platform/posix/dos_names.h"

#include <limits.h>
#include <sys/stat.h>

#include <cstdio>
#include <new>

struct HostFile {
    FILE* stream;
    bool text;
    bool failed;    // a write went wrong; reported again by host_file_close
};

HostFile* host_file_open(const char* dos_name, const char* mode) {
    // "e": closed on exec, so the sysop's shell inherits no open file.
    const char* posix_mode = nullptr;
    switch (mode[0]) {
    case 'r': posix_mode = "rbe"; break;
    case 'w': posix_mode = "wbe"; break;
    case 'a': posix_mode = "abe"; break;
    default: return nullptr;
    }
    char path[PATH_MAX];
    if (!dos_resolve(dos_name, path, sizeof path)) return nullptr;
    FILE* stream = std::fopen(path, posix_mode);
    if (stream == nullptr) return nullptr;
    // DOS cannot open a directory as a file; POSIX can, and reading it fails.
    struct stat st;
    if (fstat(fileno(stream), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(stream);
        return nullptr;
    }
    HostFile* f = new (std::nothrow) HostFile{stream, mode[1] != 'b', false};
    if (f == nullptr) std::fclose(stream);
    return f;
}

bool host_file_close(HostFile* f) {
    bool ok = std::fclose(f->stream) == 0 && !f->failed;
    delete f;
    return ok;
}

char* host_file_gets(char* buf, int size, HostFile* f) {
    int n = 0;
    while (n < size - 1) {
        int c = std::getc(f->stream);
        if (c == EOF) break;
        if (c == '\r' && f->text) {
            int next = std::getc(f->stream);
            if (next == '\n') {
                c = '\n';
            } else if (next != EOF) {
                std::ungetc(next, f->stream);
            }
        }
        buf[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (n == 0) return nullptr;
    buf[n] = '\0';
    return buf;
}

bool host_file_eof(HostFile* f) { return std::feof(f->stream) != 0; }

size_t host_file_read(void* buf, size_t size, HostFile* f) {
    return std::fread(buf, 1, size, f->stream);
}

bool host_file_write(HostFile* f, const char* data, size_t len) {
    bool ok = true;
    size_t start = 0;
    for (size_t i = 0; i < len && f->text; ++i) {
        if (data[i] != '\n') continue;
        ok = ok && std::fwrite(data + start, 1, i - start, f->stream) == i - start &&
             std::fwrite("\r\n", 1, 2, f->stream) == 2;
        start = i + 1;
    }
    ok = ok && std::fwrite(data + start, 1, len - start, f->stream) == len - start &&
         std::fflush(f->stream) == 0;
    if (!ok) f->failed = true;
    return ok;
}

bool host_file_exists(const char* dos_name) {
    char path[PATH_MAX];
    struct stat st;
    return dos_resolve(dos_name, path, sizeof path) && stat(path, &st) == 0;
}
