// fuzz_dir.h - a scratch directory the fuzz targets work in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Creates a scratch directory once and makes it the current directory.
void fuzz_enter_scratch_dir();
void fuzz_write_file(const char* name, const void* data, size_t size);
void fuzz_write_file(const char* name, const std::string& text);
void fuzz_remove_file(const char* name);
