// Every error id the sources raise has an English text: without one the user sees a raw key.
#include "TBError.h"
#include "TBLocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

struct Raised
{
    std::string module;
    std::string id;
    std::string where;
};

bool IsIdent(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The code with comments blanked; string and character literals stay as they are.
std::string WithoutComments(std::string const& s)
{
    std::string out = s;
    size_t i = 0;
    while (i < s.size())
    {
        if (s[i] == '"' || s[i] == '\'')
        {
            char quote = s[i++];
            while (i < s.size() && s[i] != quote)
                i += s[i] == '\\' ? 2 : 1;
            i++;
        }
        else if (s.compare(i, 2, "//") == 0)
        {
            while (i < s.size() && s[i] != '\n')
                out[i++] = ' ';
        }
        else if (s.compare(i, 2, "/*") == 0)
        {
            size_t end = s.find("*/", i + 2);
            end = end == std::string::npos ? s.size() : end + 2;
            for (; i < end; i++)
                if (out[i] != '\n')
                    out[i] = ' ';
        }
        else
            i++;
    }
    return out;
}

// The narrow string literals in [from, to), without raw, wide or include literals.
std::vector<std::string> Literals(std::string const& s, size_t from, size_t to)
{
    std::vector<std::string> found;
    size_t i = from;
    while (i < to)
    {
        if (s[i] == '\'')
        {
            for (i++; i < to && s[i] != '\''; i += s[i] == '\\' ? 2 : 1)
                ;
            i++;
            continue;
        }
        if (s[i] != '"')
        {
            i++;
            continue;
        }
        bool narrow = i == 0 || !IsIdent(s[i - 1]);
        size_t lineStart = s.rfind('\n', i);
        lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
        bool include = s.compare(s.find_first_not_of(" \t", lineStart), 8, "#include") == 0;
        std::string text;
        for (i++; i < to && s[i] != '"'; i++)
        {
            if (s[i] == '\\')
                text += s[i++];
            text += s[i];
        }
        i++;
        if (narrow && !include)
            found.push_back(text);
    }
    return found;
}

// An error id as the sources write them: a name, maybe followed by dotted parts.
bool LooksLikeId(std::string const& text)
{
    if (text.empty() || !(std::isupper(static_cast<unsigned char>(text[0])) || text[0] == '_'))
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return IsIdent(c) || c == '.'; }) &&
           text.back() != '.';
}

// The expression of the call argument that starts at i, up to the comma or parenthesis that
// ends it.
size_t ArgumentEnd(std::string const& s, size_t i)
{
    int depth = 0;
    for (; i < s.size(); i++)
    {
        char c = s[i];
        if (c == '"' || c == '\'')
        {
            for (i++; i < s.size() && s[i] != c; i += s[i] == '\\' ? 2 : 1)
                ;
        }
        else if (c == '(' || c == '[' || c == '{')
            depth++;
        else if ((c == ')' || c == ']' || c == '}') && depth-- == 0)
            return i;
        else if (c == ',' && depth == 0)
            return i;
    }
    return i;
}

size_t SkipSpace(std::string const& s, size_t i)
{
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        i++;
    return i;
}

// Takes "token," at i (spaces around allowed) and returns what follows; npos when it is not
// there.
size_t Expect(std::string const& s, size_t i, char const* token)
{
    i = SkipSpace(s, i);
    size_t n = std::char_traits<char>::length(token);
    if (s.compare(i, n, token) != 0)
        return std::string::npos;
    i = SkipSpace(s, i + n);
    return i < s.size() && s[i] == ',' ? SkipSpace(s, i + 1) : std::string::npos;
}

// Ids handed down to a raise that the scan cannot tell from the other texts of their file:
// it takes only dotted literals there.
std::vector<std::pair<std::string, std::string>> const kHandedDown = {
    // SetStartError's id for a command class that cannot be created.
    {"TBUICommand", "StartCommand"},
};

// The sources' named source constants ("constexpr char const TBXmlParserSource[] =
// "TB.System.IO/Sources/TBXmlParser.cpp";"), under which the parts of a class that live in
// several files raise their errors: constant name to the module whose texts they take.
std::map<std::string, std::string> SourceConstants(std::vector<std::string> const& codes)
{
    std::map<std::string, std::string> constants;
    std::regex const definition(R"re(constexpr\s+char\s+const\s+(\w+)\s*\[\s*\]\s*=\s*"([^"]*\.cpp)")re");
    // Tried only where a definition can start: over whole files the expression takes seconds.
    for (std::string const& code : codes)
        for (size_t at = code.find("constexpr"); at != std::string::npos; at = code.find("constexpr", at + 1))
        {
            std::smatch match;
            if (std::regex_search(code.begin() + long(at), code.end(), match, definition,
                                  std::regex_constants::match_continuous))
                constants[match[1].str()] = fs::path(match[2].str()).stem().string();
        }
    return constants;
}

// Every raise in the sources: each call whose first arguments are __FILE__ (or a named source
// constant), __LINE__ (the error record's own calls and every helper that forwards to them)
// names its id next. A site whose id is not a literal takes the ids its file writes as
// literals: such ids are handed down from the callers in the same file.
std::vector<Raised> CollectRaised(fs::path const& root)
{
    std::vector<Raised> raised;
    std::vector<fs::path> files;
    for (auto const& entry : fs::directory_iterator(root))
    {
        std::string name = entry.path().filename().string();
        if (!entry.is_directory() || name.rfind("TB.", 0) != 0)
            continue;
        for (auto const& item : fs::recursive_directory_iterator(entry.path()))
        {
            std::string ext = item.path().extension().string();
            bool isTest = item.path().string().find("/Tests/") != std::string::npos;
            if (item.is_regular_file() && !isTest && (ext == ".cpp" || ext == ".h"))
                files.push_back(item.path());
        }
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> codes;
    for (fs::path const& file : files)
    {
        std::ifstream in(file);
        std::stringstream buffer;
        buffer << in.rdbuf();
        codes.push_back(WithoutComments(buffer.str()));
    }
    std::map<std::string, std::string> sources = SourceConstants(codes);
    sources["__FILE__"] = "";
    for (size_t f = 0; f < files.size(); f++)
    {
        std::string const& code = codes[f];
        std::string const relative = fs::relative(files[f], root).string();
        std::set<std::string> computed;
        for (auto const& [source, owner] : sources)
        {
            std::string const module = owner.empty() ? files[f].stem().string() : owner;
            for (size_t at = code.find(source); at != std::string::npos; at = code.find(source, at + 1))
            {
                if ((at > 0 && IsIdent(code[at - 1])) || IsIdent(code[at + source.size()]))
                    continue;
                // The comma right after the source, then __LINE__ and its comma.
                size_t i = Expect(code, at + source.size(), "");
                i = i == std::string::npos ? i : Expect(code, i, "__LINE__");
                if (i == std::string::npos)
                    continue;
                size_t end = ArgumentEnd(code, i);
                std::string where =
                    relative + ":" +
                    std::to_string(std::count(code.begin(), code.begin() + long(at), '\n') + 1);
                std::vector<std::string> ids = Literals(code, i, end);
                if (ids.empty())
                    computed.insert(module);
                for (std::string const& id : ids)
                    raised.push_back({module, id, where});
            }
        }
        for (std::string const& module : computed)
            for (std::string const& id : Literals(code, 0, code.size()))
                if (LooksLikeId(id) && id.find('.') != std::string::npos)
                    raised.push_back({module, id, relative + " (handed to a raise)"});
    }
    for (auto const& [module, id] : kHandedDown)
        raised.push_back({module, id, "handed down"});
    return raised;
}

TEST(TBErrorTexts, EveryRaisedIdHasAnEnglishText)
{
    TBString language;
    ASSERT_EQ(TBLocale::GetLanguage(language), 0u);
    ASSERT_EQ(TBLocale::SetLanguage(u"English"), 0u);
    std::vector<Raised> raised = CollectRaised(TB_SOURCE_DIR);
    // The scan must find the raises it was written for, or it finds nothing at all.
    auto has = [&](char const* module, char const* id)
    {
        return std::any_of(raised.begin(), raised.end(),
                           [&](Raised const& r) { return r.module == module && r.id == id; });
    };
    EXPECT_TRUE(has("TBStreamFile", "OpenRead.open"));       // through the errno raise helper
    EXPECT_TRUE(has("TBFilePath", "DeleteDirectory.rmdir")); // an id held in a variable
    EXPECT_TRUE(has("TBBigDico", "Get.InvalidStream"));      // an id handed down as a parameter
    EXPECT_TRUE(has("TBProcess", "Start.fork"));
    EXPECT_TRUE(has("TBProcess", "GetStats.statm"));         // under a named source constant
    EXPECT_TRUE(has("TBString", "ParseHex.BadFormat"));      // likewise
    EXPECT_TRUE(has("TBXmlParser", "UnstreamBin.BadMagic")); // likewise, from another file
    EXPECT_TRUE(has("TBFilePath", "Copy.symlink"));          // likewise, from a partial source

    std::set<std::pair<std::string, std::string>> seen;
    std::vector<std::string> missing;
    for (Raised const& r : raised)
    {
        if (!seen.insert({r.module, r.id}).second)
            continue;
        // Through the record's own lookup, as the user would get it.
        std::string source = r.module + ".cpp";
        TBError::Set(source.c_str(), 1, r.id.c_str()) << TBString(u"first") << TBString(u"second");
        TBString text = TBError::GetCurrent().GetMessage();
        TBError::GetCurrent().GetErrors().RemoveAll();
        if (text.StartsWith(u"Error ["))
            missing.push_back(r.module + "/Error." + r.id + "  (" + r.where + ")");
    }
    EXPECT_EQ(TBLocale::SetLanguage(language), 0u);
    std::string list;
    for (std::string const& line : missing)
        list += line + "\n";
    EXPECT_TRUE(missing.empty()) << missing.size() << " of " << seen.size()
                                 << " raised ids have no text in Resources/NLS:\n"
                                 << list;
}

} // namespace
