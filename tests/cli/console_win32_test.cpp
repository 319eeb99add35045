// A Windows console as the programs write to it, through a console that records instead of
// showing: UTF-16 to a console, bytes to a file or pipe, virtual-terminal mode asked for and
// given back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "synctest/console_win32.h"

namespace {

using synctest::cli::ConsoleCalls;
using synctest::cli::ConsoleWriter;
using synctest::cli::StandardStream;
using synctest::cli::VirtualTerminal;
using synctest::cli::VirtualTerminalProcessing;

// Stands in for the system's console calls. The stream argument is ignored, so one object plays
// one stream and each test makes its own.
class RecordedConsole : public ConsoleCalls {
public:
    // This is what Mode returns, and so what makes the stream a console or, when false, a file or
    // pipe.
    bool console = true;
    unsigned long mode = 0x0003; // processed output, wrap at the end of a line
    bool mode_refused = false;
    std::vector<std::wstring> wide; // each WriteConsoleW
    std::string bytes;              // everything _write got
    std::vector<unsigned long> modes_set;

    bool Mode(StandardStream, unsigned long& found) override {
        found = mode;
        return console;
    }
    bool SetMode(StandardStream, unsigned long asked) override {
        // The request is recorded before it may be refused, so modes_set lists attempts, while
        // mode changes only when one succeeds.
        modes_set.push_back(asked);
        if (mode_refused) {
            return false;
        }
        mode = asked;
        return true;
    }
    bool WriteWide(StandardStream, const wchar_t* text, unsigned long count,
                   unsigned long& written) override {
        // The text is copied by its count, since the call passes a length and a terminator cannot
        // be relied on.
        wide.emplace_back(text, count);
        written = count;
        return true;
    }
    long WriteBytes(StandardStream, const char* text, std::size_t size, int& error) override {
        bytes.append(text, size);
        error = 0;
        return static_cast<long>(size);
    }
    std::wstring AllWide() const {
        std::wstring all;
        // Joining the pieces lets a test check the text without fixing where the writer divides
        // it.
        for (const std::wstring& w : wide) {
            all += w;
        }
        return all;
    }
};

long Write(ConsoleWriter& writer, const std::string& text) {
    int error = 0;
    // The result counts the UTF-8 bytes taken, not the UTF-16 units written, so callers compare it
    // with the string's size.
    const long n = writer.Write(text.data(), text.size(), error);
    EXPECT_EQ(error, 0);
    return n;
}

TEST(WindowsConsole, AConsoleGetsUtf16AndAFileTheBytes) {
    // The literal is split because a hex escape runs on over every hex digit after it: "\xB1"
    // followed directly by 1 would be read as one number.
    const std::string text = "MIN 3124 \xC2\xB1"
                             "1, 3\xC2\xB5s, \xF0\x9F\x98\x80\n";
    RecordedConsole console;
    ConsoleWriter to_console(StandardStream::Output, console);
    EXPECT_EQ(Write(to_console, text), static_cast<long>(text.size()));
    EXPECT_EQ(console.AllWide(), L"MIN 3124 \u00B11, 3\u00B5s, \U0001F600\n"); // "\n" as it is
    EXPECT_EQ(console.bytes, "");

    RecordedConsole file;
    file.console = false;
    ConsoleWriter to_file(StandardStream::Error, file);
    EXPECT_EQ(Write(to_file, text), static_cast<long>(text.size()));
    EXPECT_EQ(file.bytes, text);
    EXPECT_TRUE(file.wide.empty());
    EXPECT_TRUE(file.modes_set.empty());
}

// The writer's thread hands over what it has, wherever a character's bytes part.
TEST(WindowsConsole, ACharacterCutBetweenWritesIsWrittenWhole) {
    RecordedConsole console;
    ConsoleWriter writer(StandardStream::Output, console);
    // The two bytes of the plus-minus sign fall into two writes and the four of the emoji into
    // three.
    for (const std::string piece : {"a\xC2",
                                    "\xB1"
                                    "b\xF0\x9F",
                                    "\x98", "\x80", "\n"}) {
        // Bytes held back until their character is complete are reported as written too. Otherwise
        // a caller would send them again.
        EXPECT_EQ(Write(writer, piece), static_cast<long>(piece.size()));
    }
    EXPECT_EQ(console.AllWide(), L"a\u00B1b\U0001F600\n");
    for (const std::wstring& w : console.wide) {
        EXPECT_FALSE(!w.empty() && w.back() >= 0xD800 && w.back() <= 0xDBFF) << "a pair parted";
    }
    // Bytes that are no UTF-8 show as the replacement character, not as nothing.
    console.wide.clear();
    Write(writer, "x\xFFy\n");
    EXPECT_EQ(console.AllWide(), L"x\uFFFDy\n");
}

TEST(WindowsConsole, LongTextGoesInPiecesThatNeverPartASurrogatePair) {
    RecordedConsole console;
    ConsoleWriter writer(StandardStream::Output, console);
    // One unit short of a full piece, so the first emoji's pair falls across the limit: its high
    // half would be the last unit of the piece and its low half the first of the next.
    std::string text(ConsoleWriter::MaxPiece - 1, 'x');
    for (int i = 0; i < 5000; ++i) {
        text += "\xF0\x9F\x98\x80"; // U+1F600, a pair in UTF-16
    }
    EXPECT_EQ(Write(writer, text), static_cast<long>(text.size()));
    // With a single piece there would be no cut to examine, and the loop below would prove little.
    ASSERT_GT(console.wide.size(), 1u);
    std::wstring expected(ConsoleWriter::MaxPiece - 1, L'x');
    for (int i = 0; i < 5000; ++i) {
        expected += L"\U0001F600";
    }
    EXPECT_EQ(console.AllWide(), expected);
    for (const std::wstring& w : console.wide) {
        EXPECT_LE(w.size(), ConsoleWriter::MaxPiece);
        // A unit from D800 to DBFF is the first half of a pair, so a piece must not end with one.
        EXPECT_FALSE(w.back() >= 0xD800 && w.back() <= 0xDBFF) << "a pair parted";
    }
}

TEST(WindowsConsole, VirtualTerminalModeIsAskedForAndGivenBack) {
    struct Case {
        const char* what;
        bool console;
        unsigned long mode;
        bool refused;
        bool on;
        std::vector<unsigned long> modes_set; // over the object's life
    };
    // A mode is put back only if it was changed: when refused there is the one attempt, and when
    // already on there is none.
    const std::vector<Case> cases = {
        {"switched on, then back",
         true,
         0x0003,
         false,
         true,
         {0x0003 | VirtualTerminalProcessing, 0x0003}},
        {"on already: left alone", true, 0x0003 | VirtualTerminalProcessing, false, true, {}},
        {"refused (an older console): off",
         true,
         0x0003,
         true,
         false,
         {0x0003 | VirtualTerminalProcessing}},
        {"no console: nothing asked", false, 0, false, false, {}},
    };
    for (const Case& c : cases) {
        RecordedConsole console;
        console.console = c.console;
        console.mode = c.mode;
        console.mode_refused = c.refused;
        {
            // The inner block ends the object's life before modes_set is compared, because the old
            // mode is given back by the destructor.
            const VirtualTerminal terminal(StandardStream::Error, console);
            EXPECT_EQ(terminal.On(), c.on) << c.what;
        }
        EXPECT_EQ(console.modes_set, c.modes_set) << c.what;
    }
}

} // namespace
