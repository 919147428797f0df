// Reading and writing "install.json": accepted forms, refusals with their exact texts and
// positions, and the written form.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "installer/manifest.hpp"

namespace {
using installer::InstallManifest;
using installer::parse_manifest;
using installer::write_manifest;

const std::string kSmallest = R"({"name":"n","version":"v","ui":{},"files":[]})";

InstallManifest must_parse(const std::string& text) {
    auto r = parse_manifest(text);
    if (auto* err = std::get_if<std::string>(&r)) {
        ADD_FAILURE() << "refused: " << *err << "\n  input: " << text;
        return {};
    }
    return std::get<InstallManifest>(r);
}

std::string refusal(const std::string& text) {
    auto r = parse_manifest(text);
    if (auto* err = std::get_if<std::string>(&r)) return *err;
    return "(accepted)";
}

std::string with_ui(const std::string& ui) { return R"({"name":"n","version":"v","ui":)" + ui + R"(,"files":[]})"; }

TEST(ManifestRead, SmallestManifestIsWrittenBackWithEveryKey) {
    const auto m = must_parse(kSmallest);
    EXPECT_EQ(m.name, "n");
    EXPECT_FALSE(m.options.has_value());
    EXPECT_EQ(write_manifest(m),
              R"({"name":"n","version":"v","ui":{"title":null,"heading":null,"message":null,"footer":null,)"
              R"("icon":null,"background":null,"screenshot":null,"show_readme":null,"readme_file":null,)"
              R"("show_license":null,"license_file":null,"show_options":null,"complete_message":null,)"
              R"("error_message":null,"already_installed_message":null,"colors":null},"options":null,"files":[]})");
}

TEST(ManifestRead, ArrayFormEqualsObjectForm) {
    EXPECT_EQ(must_parse(R"(["n","v",{},null,[]])"), must_parse(kSmallest));
    // Every record in array form, OptionEntry without its optional fourth element.
    const auto a =
        must_parse(R"(["n","v",[null,null,null,null,null,null,null,true,null,null,null,null,null,null,null,)"
                   R"(["#000",null,null,null,null,null,null,"red"]],[["o","O",null]],[["s","o",{"linux":"/x"}]]])");
    const auto o = must_parse(
        R"({"name":"n","version":"v","ui":{"show_readme":true,"colors":{"background":"#000","danger":"red"}},)"
        R"("options":[{"id":"o","label":"O"}],"files":[{"source":"s","option":"o","dest":{"linux":"/x"}}]})");
    EXPECT_EQ(a, o);
    ASSERT_TRUE(a.options);
    EXPECT_FALSE((*a.options)[0].default_.has_value());
}

TEST(ManifestRead, OptionalValuesAndMaps) {
    const auto m = must_parse(
        R"({"name":"n","version":"v","ui":{"title":null},"options":[{"id":"a","label":"A","default":false},)"
        R"({"id":"b","label":"B"}],"files":[{"source":"s","dest":{"linux":"/one","linux":"/two","macos":""}}]})");
    EXPECT_FALSE(m.ui.title.has_value());
    EXPECT_EQ((*m.options)[0].default_, false);
    EXPECT_FALSE((*m.options)[1].default_.has_value());
    EXPECT_EQ(m.files[0].dest.at("linux"), "/two");  // a repeated folder key keeps the later one
    EXPECT_EQ(m.files[0].dest.size(), 2u);
    EXPECT_NE(write_manifest(m).find(R"("default":null)"), std::string::npos);
}

TEST(ManifestRead, UnknownKeysAreSkippedAtEveryLevelAndNotWrittenBack) {
    const auto m = must_parse(R"({"unk1":{"a":[1,2.5e3,-1,true,null,"s\n",{}]},"name":"n","version":"v",)"
                              R"("ui":{"unk2":1,"colors":{"unk3":[[]]}},"options":[{"id":"a","label":"A","unk4":0}],)"
                              R"("files":[{"source":"s","dest":{},"unk5":"q"}]})");
    const std::string written = write_manifest(m);
    for (const char* gone : {"unk1", "unk2", "unk3", "unk4", "unk5"}) {
        EXPECT_EQ(written.find(gone), std::string::npos) << gone;
    }
}

TEST(ManifestRead, EscapesAreDecoded) {
    const auto m = must_parse(R"({"name":"a\tb\u00e9\ud83d\ude00\/","version":"v","ui":{},"files":[]})");
    EXPECT_EQ(m.name, "a\tb\xC3\xA9\xF0\x9F\x98\x80/");
    // Keys are compared after unescaping.
    EXPECT_EQ(must_parse(R"({"n\u0061me":"x","version":"v","ui":{},"files":[]})").name, "x");
}

struct Refusal {
    const char* label;
    std::string input;
    std::string text;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.label; }

class ManifestRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ManifestRefusal, TextAndPosition) { EXPECT_EQ(refusal(GetParam().input), GetParam().text) << GetParam().input; }

// Positions: a problem seen in a byte that was taken is at that byte's column; one seen in a
// byte only looked at is at the column of that byte; missing keys and wrong lengths are placed
// on the closing bracket of their record.
const Refusal kRefusals[] = {
    {"empty file", "", "EOF while parsing a value at line 1 column 0"},
    {"only whitespace", "  \n ", "EOF while parsing a value at line 2 column 1"},
    {"byte order mark", "\xEF\xBB\xBF" + kSmallest, "expected value at line 1 column 1"},
    {"missing ui", R"({"name":"n","version":"v","files":[]})", "missing field `ui` at line 1 column 37"},
    {"missing ui, several lines", "{\n  \"name\": \"n\",\n  \"version\": \"v\",\n  \"files\": []\n}",
     "missing field `ui` at line 5 column 1"},
    {"missing source", R"({"name":"n","version":"v","ui":{},"files":[{"dest":{}}]})",
     "missing field `source` at line 1 column 54"},
    {"string for a boolean", with_ui(R"({"show_readme":"true"})"),
     "invalid type: string \"true\", expected a boolean at line 1 column 52"},
    {"number for a text", with_ui(R"({"title":5})"),
     "invalid type: integer `5`, expected a string at line 1 column 41"},
    {"negative number", with_ui(R"({"title":-3})"),
     "invalid type: integer `-3`, expected a string at line 1 column 42"},
    {"fraction", with_ui(R"({"title":1.5})"),
     "invalid type: floating point `1.5`, expected a string at line 1 column 43"},
    {"minus zero", with_ui(R"({"title":-0})"),
     "invalid type: floating point `-0.0`, expected a string at line 1 column 42"},
    {"whole number beyond 64 bits", with_ui(R"({"title":18446744073709551616})"),
     "invalid type: floating point `18446744073709552000.0`, expected a string at line 1 column 60"},
    {"text with escapes for a boolean", with_ui(R"({"show_readme":"a\"b\\c"})"),
     R"(invalid type: string "a\"b\\c", expected a boolean at line 1 column 55)"},
    {"array for a text", with_ui(R"({"title":[1]})"), "invalid type: sequence, expected a string at line 1 column 40"},
    {"object for a text", with_ui(R"({"title": {}})"), "invalid type: map, expected a string at line 1 column 41"},
    {"null for ui", R"({"name":"n","version":"v","ui":null,"files":[]})",
     "invalid type: null, expected struct UIOptions at line 1 column 35"},
    {"number for the root", "5", "invalid type: integer `5`, expected struct InstallManifest at line 1 column 1"},
    {"object for options", R"({"name":"n","version":"v","ui":{},"options":{},"files":[]})",
     "invalid type: map, expected a sequence at line 1 column 44"},
    {"null for files", R"({"name":"n","version":"v","ui":{},"files":null})",
     "invalid type: null, expected a sequence at line 1 column 46"},
    {"number in dest", R"({"name":"n","version":"v","ui":{},"files":[{"source":"s","dest":{"linux":5}}]})",
     "invalid type: integer `5`, expected a string at line 1 column 74"},
    {"array form with 4 elements", R"(["n","v",{},null])",
     "invalid length 4, expected struct InstallManifest with 5 elements at line 1 column 17"},
    {"array form with 6 elements", R"(["n","v",{},null,[],1])", "trailing characters at line 1 column 21"},
    {"array form with trailing comma", R"(["n","v",{},null,[],])", "trailing comma at line 1 column 21"},
    {"short OptionEntry", R"({"name":"n","version":"v","ui":{},"options":[["a"]],"files":[]})",
     "invalid length 1, expected struct OptionEntry with 4 elements at line 1 column 50"},
    {"short FileEntry", R"({"name":"n","version":"v","ui":{},"files":[["s",null]]})",
     "invalid length 2, expected struct FileEntry with 3 elements at line 1 column 53"},
    {"short UIOptions", R"({"name":"n","version":"v","ui":[null],"files":[]})",
     "invalid length 1, expected struct UIOptions with 16 elements at line 1 column 37"},
    {"short ColorPalette", with_ui(R"({"colors":[]})"),
     "invalid length 0, expected struct ColorPalette with 8 elements at line 1 column 43"},
    {"duplicate key", R"({"name":"n","name":"n","version":"v","ui":{},"files":[]})",
     "duplicate field `name` at line 1 column 18"},
    {"duplicate key after null", with_ui(R"({"title":null,"title":null})"),
     "duplicate field `title` at line 1 column 52"},
    {"duplicate key before blank", R"({"name":"n","name" :"n"})", "duplicate field `name` at line 1 column 19"},
    {"malformed unknown value", R"({"extra":[1,},"name":"n"})", "expected value at line 1 column 13"},
    {"raw tab in a string", "{\"name\":\"a\tb\",\"version\":\"v\",\"ui\":{},\"files\":[]}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
    {"raw line feed in a string", "{\"name\":\"a\nb\"}",
     "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
    {"trailing comma in an object", R"({"name":"n",})", "trailing comma at line 1 column 13"},
    {"misspelt true", with_ui(R"({"show_readme":tru})"), "expected ident at line 1 column 50"},
    {"end inside an object", R"({"name":"n")", "EOF while parsing an object at line 1 column 11"},
    {"end inside a list", R"({"name":"n","version":"v","ui":{},"files":[)",
     "EOF while parsing a list at line 1 column 43"},
    {"end inside a string", R"({"name":"ab)", "EOF while parsing a string at line 1 column 11"},
    {"missing colon", R"({"name" "n"})", "expected `:` at line 1 column 9"},
    {"key not a string", "{1:2}", "key must be a string at line 1 column 2"},
    {"missing comma in object", R"({"name":"n" "version":"v"})", "expected `,` or `}` at line 1 column 13"},
    {"missing comma in list", R"({"name":"n","version":"v","ui":{},"files":[{"source":"a","dest":{}} {}]})",
     "expected `,` or `]` at line 1 column 69"},
    {"trailing characters", kSmallest + " x", "trailing characters at line 1 column 47"},
    {"number out of range", with_ui(R"({"title":1e999})"), "number out of range at line 1 column 45"},
    {"leading zero", with_ui(R"({"title":01})"), "invalid number at line 1 column 42"},
    {"minus without digits", with_ui(R"({"title":-x})"), "invalid number at line 1 column 42"},
    {"invalid escape", R"({"name":"a\x"})", "invalid escape at line 1 column 12"},
    {"lone trailing surrogate", R"({"name":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 15"},
    {"leading surrogate alone", R"({"name":"\ud800x"})", "unexpected end of hex escape at line 1 column 16"},
};

INSTANTIATE_TEST_SUITE_P(Table, ManifestRefusal, ::testing::ValuesIn(kRefusals), [](const auto& info) {
    std::string n;
    for (const char c : std::string(info.param.label)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return n;
});

TEST(ManifestRead, NestingDepthIsLimited) {
    // The root object is one level; 126 more are fine, the next one is refused at its bracket.
    const auto nested = [](int depth) {
        return R"({"x":)" + std::string(static_cast<std::size_t>(depth), '[') +
               std::string(static_cast<std::size_t>(depth), ']') + R"(,"name":"n","version":"v","ui":{},"files":[]})";
    };
    must_parse(nested(126));
    EXPECT_EQ(refusal(nested(127)), "recursion limit exceeded at line 1 column 132");
    // Far deeper input ends the same way instead of exhausting the stack.
    EXPECT_EQ(refusal(nested(100000)), "recursion limit exceeded at line 1 column 132");
}

TEST(ManifestRead, ArbitraryBytesInStringsAreRefused) {
    EXPECT_EQ(refusal("{\"name\":\"\xFF\"}"), "invalid unicode code point at line 1 column 11");
}

// ---- writing ------------------------------------------------------------------------------

const char* const kFixtures[] = {
    R"({"name":"n","version":"v","ui":{},"files":[]})",
    R"({"name":"Cindergate","version":"1.1.1","ui":{"title":"T","heading":"H","message":"M\n\"q\"","footer":"F",)"
    R"("icon":"icon.png","background":"bg.jpg","screenshot":"s.png","show_readme":true,"readme_file":"README.md",)"
    R"("show_license":false,"license_file":"LICENSE","show_options":true,"complete_message":"done",)"
    R"("error_message":"err","already_installed_message":"again","colors":{"background":"#140f20","surface":"#1e1836",)"
    R"("surface_alt":null,"primary":"#b450ff","text":"#dcc8ff","text_muted":"#8c78b4","text_bright":"#fff","danger":"red"}},)"
    R"("options":[{"id":"vst3","label":"VST3","description":"Plug-in","default":true},)"
    R"({"id":"standalone","label":"Standalone","description":null,"default":false},{"id":"au","label":"AU"}],)"
    R"("files":[{"source":"Cindergate.vst3","option":"vst3","dest":{"linux":"~/.vst3","macos":"/Library","windows":"%COMMONPROGRAMFILES%\\VST3"}},)"
    R"({"source":"docs/readme.txt","dest":{"linux":"~/Documents"}},{"source":"/abs/x","dest":{}}]})",
    R"({"name":"\u0001\u001f\u007f é 😀 \\ /","version":"","ui":{"colors":{}},"options":[],"files":[]})",
};

TEST(ManifestWrite, RoundTripsOverFixtures) {
    for (const char* text : kFixtures) {
        const auto m = must_parse(text);
        const std::string written = write_manifest(m);
        EXPECT_EQ(must_parse(written), m) << written;
        EXPECT_EQ(write_manifest(must_parse(written)), written);
    }
}

TEST(ManifestWrite, EscapesOnlyWhatJsonRequires) {
    InstallManifest m;
    m.name = "q\"b\\n\nt\tc\x01\x7f/\xC3\xA9";
    const std::string w = write_manifest(m);
    EXPECT_EQ(w.substr(0, w.find(",\"version\"")), R"({"name":"q\"b\\n\nt\tc\u0001)"
                                                   "\x7f/\xC3\xA9\"");
}

}  // namespace
