// The quoting of the Windows pool's worker arguments, against the C run
// time's documented rules of reading a command line back.
#include "command_line_quoting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The arguments of a command line as the Microsoft C run time splits it:
// 2n backslashes and a quote are n backslashes and a quote that opens or
// closes; 2n + 1 and a quote are n backslashes and a quote kept; other
// backslashes are themselves; blanks outside quotes separate.
std::vector<std::string> parsedBack(const std::string& line)
{
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    bool any = false;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t backslashes = 0;
        while (i < line.size() && line[i] == '\\') {
            backslashes++;
            i++;
        }
        if (i < line.size() && line[i] == '"') {
            current.append(backslashes / 2, '\\');
            if (backslashes % 2 == 1)
                current += '"';
            else
                inQuotes = !inQuotes;
            any = true;
            i++;
            continue;
        }
        current.append(backslashes, '\\');
        if (backslashes > 0)
            any = true;
        if (i >= line.size())
            break;
        if (line[i] == ' ' && !inQuotes) {
            if (any)
                arguments.push_back(current);
            current.clear();
            any = false;
        } else {
            current += line[i];
            any = true;
        }
        i++;
    }
    if (any)
        arguments.push_back(current);
    return arguments;
}

TEST(WindowsCommandLine, EveryArgumentReadsBackAsItWas)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"two words", R"("two words")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(a\\"b)", R"("a\\\\\"b")"},
        {R"(C:\passes\pass one.wav)", R"("C:\passes\pass one.wav")"},
        {R"(C:\passes\)", R"("C:\passes\\")"},
        {R"(C:\passes\\)", R"("C:\passes\\\\")"},
        {R"(\\server\share)", R"("\\server\share")"},
    };
    std::string line = "satbeep-history.exe";
    std::vector<std::string> arguments = {"satbeep-history.exe"};
    for (const auto& [argument, expected] : cases) {
        EXPECT_EQ(quotedArgument(argument), expected) << argument;
        EXPECT_EQ(parsedBack(quotedArgument(argument)), std::vector<std::string>{argument}) << argument;
        line += ' ';
        line += quotedArgument(argument);
        arguments.push_back(argument);
    }
    EXPECT_EQ(parsedBack(line), arguments);
    EXPECT_EQ(quotedArgument(std::wstring(L"a\\\"b")), L"\"a\\\\\\\"b\"");
}

}  // namespace
