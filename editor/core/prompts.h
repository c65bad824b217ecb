// The questions the editor core asks the user. The editor's screen answers
// them with its dialogs; tests answer them from a script.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lyrovane {

// The longest name a dialog hands back and its closing 0: a file name of the
// directory (at most 255 bytes), or 8 typed characters in UTF-8.
inline constexpr size_t kPromptNameSize = 256;

class EditorPrompts {
public:
    virtual ~EditorPrompts() = default;

    // "WARNING:Music not saved." with the message and "Y or N": 1 = go on,
    // 0 = stop. The core asks only while the modified flag is set.
    virtual uint16_t ask_unsaved(const char* message) = 0;

    // The typed name (at most 8 characters, UTF-8, possibly empty) into
    // name; false when cancelled.
    virtual bool ask_name(const char* title, const char* prompt, char (&name)[kPromptNameSize]) = 0;

    // "Warning: Filename Used", "Do you wish to Overwrite": 1 = overwrite.
    virtual uint16_t ask_overwrite() = 0;

    // A file of the current directory matching pattern ("*.key", "*.lvx"),
    // its whole name without the extension into name, as the directory
    // holds it (bytes, not filtered like a typed name); false when there is
    // none or the user cancelled.
    virtual bool pick_file(const char* pattern, const char* title, char (&name)[kPromptNameSize]) = 0;

    // A save that failed: what (the file, UTF-8) and why, as stderr has
    // them ("cannot write what: why"). The screen shows it until a key.
    virtual void tell_failure(const char* what, const char* why)
    {
        (void)what;
        (void)why;
    }
};

} // namespace lyrovane
