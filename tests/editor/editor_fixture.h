// What the editor core's tests share: fresh editors, streams written and read
// as byte lists, dialogs answered from a script, a scratch directory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "editor/core/editor.h"
#include "tests/support/scratch_dir.h"

namespace lyrovane::test {

using Bytes = std::vector<uint8_t>;

inline std::unique_ptr<Editor> make_editor()
{
    return std::make_unique<Editor>();
}

// Writes the stream from 36; the list holds its end marker.
inline void set_stream(Editor& ed, std::initializer_list<uint8_t> bytes)
{
    uint32_t p = kStreamStart;
    for (uint8_t b : bytes)
        ed.music[p++] = b;
}

// The stream from 36 through the end marker.
inline Bytes stream(const Editor& ed)
{
    const uint16_t end = ed.stream_end();
    Bytes out(size_t(end - kStreamStart + 1), 0);
    std::memcpy(out.data(), ed.music + kStreamStart, out.size());
    return out;
}

inline Bytes bytes(std::initializer_list<uint8_t> list)
{
    Bytes out(list.size(), 0);
    size_t i = 0;
    for (uint8_t b : list)
        out[i++] = b;
    return out;
}

// A score of `notes` quarter notes of pitch 60 from 36.
inline void fill_notes(Editor& ed, uint32_t notes)
{
    uint32_t p = kStreamStart;
    for (uint32_t i = 0; i < notes; ++i) {
        ed.music[p++] = 60;
        ed.music[p++] = CHORD_END;
        ed.music[p++] = 8;
    }
    ed.music[p] = STREAM_END;
}

// Answers each question with the next scripted answer and keeps a log of
// what was asked. A question without an answer left fails the test.
class ScriptedDialogs : public EditorPrompts {
public:
    std::deque<std::string> answers; // "Y"/"N", a name, or "<cancel>"
    std::vector<std::string> asked;

    uint16_t ask_unsaved(const char* message) override
    {
        asked.push_back(std::string("unsaved:") + message);
        return next() == "Y" ? 1 : 0;
    }
    bool ask_name(const char* title, const char*, char (&name)[kPromptNameSize]) override
    {
        asked.push_back(std::string("name:") + title);
        return give(name);
    }
    uint16_t ask_overwrite() override
    {
        asked.push_back("overwrite");
        return next() == "Y" ? 1 : 0;
    }
    bool pick_file(const char* pattern, const char* title, char (&name)[kPromptNameSize]) override
    {
        asked.push_back(std::string("pick:") + pattern + ":" + title);
        return give(name);
    }
    // What the screen was told of failed saves: "what: why".
    std::vector<std::string> failures;
    void tell_failure(const char* what, const char* why) override
    {
        failures.push_back(std::string(what) + ": " + why);
    }

private:
    std::string next()
    {
        if (answers.empty()) {
            ADD_FAILURE() << "a question nobody scripted: " << asked.back();
            return "<cancel>";
        }
        std::string a = answers.front();
        answers.pop_front();
        return a;
    }
    bool give(char (&name)[kPromptNameSize])
    {
        const std::string a = next();
        if (a == "<cancel>")
            return false;
        std::strncpy(name, a.c_str(), kPromptNameSize - 1);
        name[kPromptNameSize - 1] = 0;
        return true;
    }
};

// Runs each test in a fresh directory of its own (the core's files live in
// the current directory).
class InScratchDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        old_ = cwd;
        dir_ = scratch_.path();
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(old_.c_str()), 0); }
    static Bytes read(const std::string& name)
    {
        Bytes out;
        if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
            int c;
            while ((c = std::fgetc(f)) != EOF)
                out.push_back(uint8_t(c));
            std::fclose(f);
        }
        return out;
    }
    static void write(const std::string& name, const Bytes& data)
    {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    static bool exists(const std::string& name)
    {
        struct stat st;
        return ::stat(name.c_str(), &st) == 0;
    }
    ::lyrovane::test::ScratchDir scratch_{"lyrovane_editor"};
    std::string dir_, old_;
};

} // namespace lyrovane::test
