#pragma once
// A private scratch directory for one test, removed with everything in it
// (even what a test made unreadable) when the test is done.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace lyrovane::test {

class ScratchDir {
public:
    explicit ScratchDir(const char* prefix = "lyrovane")
    {
        std::string templ = ::testing::TempDir() + prefix + "_XXXXXX";
        if (::mkdtemp(templ.data()))
            path_ = templ;
        else
            ADD_FAILURE() << "cannot make a scratch directory from " << templ;
    }
    ~ScratchDir()
    {
        if (path_.empty())
            return;
        namespace fs = std::filesystem;
        std::error_code ignored;
        // A test may have taken its own rights away: give them back first.
        for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            if (it->is_directory(ignored) && !it->is_symlink(ignored))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace lyrovane::test
