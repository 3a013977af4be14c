// current_scratch.h - a fresh directory under /tmp that is the current
// directory while it lives, and is removed with all it holds at its end.
// A fixture holds one from SetUp to TearDown, so that each test's files
// start from nothing and none is left behind.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class CurrentScratch {
public:
    // The directory is /tmp/PREFIX.XXXXXX.
    explicit CurrentScratch(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + ".XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make " + pattern);
        path_ = pattern;
        old_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~CurrentScratch() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    CurrentScratch(const CurrentScratch&) = delete;
    CurrentScratch& operator=(const CurrentScratch&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path old_;
};
