#include "TBUIStyle.h"

#include "../../TB.System.IO/Tests/TBStreamTestSupport.h"

#include "TBStreamBufferConst.h"
#include "TBUIImageCache.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct TBUIStyleTest : ::testing::Test
{
    void SetUp() override { TBTestClearErrors(); }

    // Reads a sheet given as text into the style.
    static u32 ReadText(TBUIStyle& style, std::string const& xml)
    {
        TBStreamBufferConst stream(xml.data(), unsigned(xml.size()));
        return style.Read(stream);
    }

    TBTestTempDir folder;
};

std::string Utf8(TBString const& text)
{
    return TBTestUTF8(text);
}
} // namespace

// Attributes become values under the element's path; a later value for a key replaces an
// earlier one, in document order.
TEST_F(TBUIStyleTest, SheetsGiveKeysByElementPath)
{
    TBUIStyle style;
    ASSERT_EQ(0u, ReadText(style,
                           "<any color='ff010203' button-size='1'>"
                           "<button color='ff000000' size='2'><hover color='ffff0000'>text</hover></button>"
                           "<button-hover color='ff00ff00'/></any>"));
    struct
    {
        char16_t const* styleClass;
        char16_t const* property;
        char const* value;
    } const cases[] = {
        {u"button", u"color", "ff000000"},
        {u"button", u"size", "2"},
        {u"button-hover", u"color", "ff00ff00"},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.value, Utf8(style.GetValue(c.styleClass, c.property, nullptr))) << Utf8(c.styleClass);
    }
    int found = 0;
    EXPECT_EQ("ff010203", Utf8(style.GetValues().Get(u"color", found)));
    EXPECT_EQ(1, found);
    // Element text adds nothing.
    EXPECT_EQ(4, style.GetValues().GetCount());
}

TEST_F(TBUIStyleTest, LookupsFallBackAlongPrefixesAndRememberTheAnswer)
{
    TBUIStyle style;
    style.SetValue(u"list", u"color", u"ff112233");
    EXPECT_EQ("ff112233", Utf8(style.GetValue(u"list-item-selected", u"color", nullptr)));
    // Answers are remembered beside the sheet's values, not among them.
    EXPECT_EQ(1, style.GetValues().GetCount());

    TBUIStyle fallback;
    // Nothing anywhere: the empty text, and that too is remembered.
    EXPECT_EQ("", Utf8(style.GetValue(u"plain", u"color", &fallback)));
    fallback.SetValue(u"plain", u"color", u"ff445566");
    EXPECT_EQ("", Utf8(style.GetValue(u"plain", u"color", &fallback)));

    // A fallback answers what this style lacks; the answer sticks even when the fallback changes.
    fallback.SetValue(u"panel", u"border-color", u"ff0000ff");
    EXPECT_EQ("ff0000ff", Utf8(style.GetValue(u"panel-inner", u"border-color", &fallback)));
    fallback.SetValue(u"panel-inner", u"border-color", u"ffffffff");
    EXPECT_EQ("ff0000ff", Utf8(style.GetValue(u"panel-inner", u"border-color", &fallback)));
    // The style itself as its own fallback asks nobody.
    EXPECT_EQ("", Utf8(style.GetValue(u"other", u"color", &style)));
}

// "edit" + "text-color" and "edit-text" + "color" join into one table key, yet the first falls
// back to the fallback style and the second to the "edit" prefix: neither lookup's remembered
// answer may be read by the other, whichever comes first.
TEST_F(TBUIStyleTest, ClassAndPropertyThatJoinAlikeKeepTheirOwnAnswers)
{
    struct Lookup
    {
        char16_t const* styleClass;
        char16_t const* property;
        char const* value;
    };
    Lookup const prefixed = {u"edit-text", u"color", "ff0000ff"};
    Lookup const fromFallback = {u"edit", u"text-color", "ff00ff00"};
    Lookup const orders[][2] = {{prefixed, fromFallback}, {fromFallback, prefixed}};
    for (auto const& order : orders)
    {
        TBUIStyle style;
        ASSERT_EQ(0u, ReadText(style, "<style><edit color='ff0000ff'/></style>"));
        TBUIStyle fallback;
        ASSERT_EQ(0u, ReadText(fallback, "<style><edit text-color='ff00ff00'/></style>"));
        for (int round = 0; round < 2; round++)
        {
            for (Lookup const& lookup : order)
            {
                EXPECT_EQ(lookup.value, Utf8(style.GetValue(lookup.styleClass, lookup.property, &fallback)))
                    << Utf8(order[0].styleClass) << " first, " << Utf8(lookup.styleClass) << " + "
                    << Utf8(lookup.property) << ", round " << round;
            }
        }
    }
}

// A value set after a lookup is seen by it, whether it sits under the lookup's own key or under
// a prefix of its class, and so is a sheet read later.
TEST_F(TBUIStyleTest, NewValuesReplaceRememberedAnswers)
{
    TBUIStyle style;
    EXPECT_EQ("", Utf8(style.GetValue(u"list-item", u"color", nullptr)));
    EXPECT_EQ("", Utf8(style.GetValue(u"list", u"size", nullptr)));
    EXPECT_EQ("", Utf8(style.GetValue(u"tree-item", u"color", nullptr)));
    style.SetValue(u"list", u"color", u"ff112233");
    EXPECT_EQ("ff112233", Utf8(style.GetValue(u"list-item", u"color", nullptr)));
    style.SetValue(u"list", u"size", u"3");
    EXPECT_EQ("3", Utf8(style.GetValue(u"list", u"size", nullptr)));
    ASSERT_EQ(0u, ReadText(style, "<style><tree color='ff445566'/></style>"));
    EXPECT_EQ("ff445566", Utf8(style.GetValue(u"tree-item", u"color", nullptr)));
}

// GetString answers as GetValue: the key itself, a shorter prefix, the fallback, nothing.
TEST_F(TBUIStyleTest, GetStringAnswersAsGetValue)
{
    TBUIStyle style;
    style.SetValue(u"button", u"size", u"2");
    style.SetValue(u"list", u"color", u"ff112233");
    TBUIStyle fallback;
    fallback.SetValue(u"panel", u"border-color", u"ff0000ff");
    struct
    {
        char16_t const* styleClass;
        char16_t const* property;
        char const* value;
    } const cases[] = {
        {u"button", u"size", "2"},
        {u"list-item-selected", u"color", "ff112233"},
        {u"panel-inner", u"border-color", "ff0000ff"},
        {u"plain", u"color", ""},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(c.value, Utf8(style.GetString(c.styleClass, c.property, &fallback))) << Utf8(c.styleClass);
    }
}

TEST_F(TBUIStyleTest, TheDefaultSheetIsReadFromTheResources)
{
    TBUIStyle* const defaults = TBUIStyle::GetDefault();
    ASSERT_NE(nullptr, defaults);
    EXPECT_EQ(defaults, TBUIStyle::GetDefault());
    EXPECT_EQ("Tahoma", Utf8(defaults->GetValue(u"label-level10", u"font-family", nullptr)));
    EXPECT_EQ("ff000000", Utf8(defaults->GetValue(u"label-level10", u"color", nullptr)));

    // A widget's own style asks its fallback, which ends at the default style.
    TBUIStyle own;
    TBUIStyle container;
    TBUIFont const font = own.GetFont(u"label-level10", u"font", &container);
    EXPECT_EQ("Tahoma", Utf8(font.GetFamily()));
    EXPECT_EQ(11.0f, font.GetSize());
    EXPECT_EQ(0, font.GetFlags());
    R<TBUIImage> const check = own.GetImage(u"checkbox", u"image", &container);
    ASSERT_TRUE(!!check);
    EXPECT_EQ(12.0f, check->GetSize().x);
    EXPECT_EQ(TBTestErrorId(), "(no error)");
}

TEST_F(TBUIStyleTest, ColoursRectsAndImagesWithTheirBuiltInAnswers)
{
    TBUIStyle style;
    style.SetValue(u"a", u"color", u"ff0000ff");
    style.SetValue(u"a", u"bad-color", u"blue");
    style.SetValue(u"a", u"rect", u"1;2.5;30;-4");
    style.SetValue(u"a", u"three", u"1;2;3");
    style.SetValue(u"a", u"five", u"1;2;3;4;");
    style.SetValue(u"a", u"missing-image", TBTestString(folder.File("none.png").c_str()));
    EXPECT_EQ(0xff0000ffu, style.GetColor(u"a", u"color", nullptr).GetValue());
    EXPECT_EQ(0u, style.GetColor(u"a", u"bad-color", nullptr).GetValue());
    EXPECT_EQ(0u, style.GetColor(u"a", u"none", nullptr).GetValue());
    EXPECT_TRUE(TBRect(1.0f, 2.5f, 30.0f, -4.0f) == style.GetRect(u"a", u"rect", nullptr));
    for (char16_t const* property : {u"three", u"five", u"none"})
        EXPECT_TRUE(TBRect::Empty() == style.GetRect(u"a", property, nullptr)) << Utf8(property);
    EXPECT_FALSE(!!style.GetImage(u"a", u"none", nullptr));
    // A failed load is a null image; the caller's error list is left as it was.
    TBError::Set(__FILE__, __LINE__, "Caller.Error");
    EXPECT_FALSE(!!style.GetImage(u"a", u"missing-image", nullptr));
    EXPECT_EQ("Caller.Error", TBTestErrorId());
}

TEST_F(TBUIStyleTest, FontsTakeTheirDefaultsAndExactFlags)
{
    struct
    {
        char const* xml;
        char const* family;
        float size;
        i32 flags;
    } const cases[] = {
        {"<s/>", "Arial", 10.0f, 0},
        {"<s><t font-family='' font-size=''/></s>", "Arial", 10.0f, 0},
        {"<s><t font-size='-3' font-weight='Bold'/></s>", "Arial", 10.0f, 0},
        {"<s><t font-size='nan'/></s>", "Arial", 10.0f, 0},
        {"<s><t font-family='Verdana' font-size='13.5' font-weight='bold' font-italic='true'/></s>",
         "Verdana", 13.5f, TBUIFont::Bold | TBUIFont::Italic},
        {"<s><t font-underlined='true' font-strikethrough='true' font-italic='TRUE'/></s>", "Arial", 10.0f,
         TBUIFont::Underlined | TBUIFont::Strikethrough},
    };
    for (auto const& c : cases)
    {
        TBUIStyle style;
        ASSERT_EQ(0u, ReadText(style, c.xml)) << c.xml;
        TBUIFont const font = style.GetFont(u"t", u"font", nullptr);
        EXPECT_EQ(c.family, Utf8(font.GetFamily())) << c.xml;
        EXPECT_EQ(c.size, font.GetSize()) << c.xml;
        EXPECT_EQ(c.flags, font.GetFlags()) << c.xml;
    }
}

TEST_F(TBUIStyleTest, InlineStylesApplyByName)
{
    TBUIColor color(0u);
    TBUIFont font(u"Tahoma", 12.0f, TBUIFont::Underlined);
    TBTDictionary<TBString, TBString> values;
    EXPECT_EQ(0u, TBUIStyle::ParseInlineStyle(u" color : ff0000ff ;  font-weight:  bold ;junk; underlined:no;"
                                              u"font-size:9;font-family: Verdana ;x:y:z",
                                              color, font, values));
    EXPECT_EQ(0xff0000ffu, color.GetValue());
    EXPECT_EQ(TBUIFont::Bold, font.GetFlags());
    EXPECT_EQ(9.0f, font.GetSize());
    EXPECT_EQ("Verdana", Utf8(font.GetFamily()));
    EXPECT_EQ("y:z", Utf8(values.Get(u"x")));
    EXPECT_EQ("ff0000ff", Utf8(values.Get(u"color")));
    EXPECT_EQ(6, values.GetCount());

    // A colour that is not hexadecimal ends the parse; what came before it stays.
    TBUIFont second(u"Tahoma", 12.0f, 0);
    TBTDictionary<TBString, TBString> more;
    EXPECT_EQ(
        1u, TBUIStyle::ParseInlineStyle(u"strikethrough:true;color:blue;font-size:20", color, second, more));
    EXPECT_EQ(TBUIFont::Strikethrough, second.GetFlags());
    EXPECT_EQ(12.0f, second.GetSize());
    EXPECT_EQ(0u, color.GetValue());
}

// A sheet that does not open or parse fails and leaves the style as it was.
TEST_F(TBUIStyleTest, MalformedSheetsFailCleanly)
{
    std::string const good = folder.File("good.xml");
    TBTestWriteFile(good, "<style><edit color='ff00ff00'/></style>");
    char const* const broken[] = {
        "",        "<style><edit color='ff00ff00'></style>",           "<style color='1' color='2'/>",
        "not xml", "<style><edit color='ff0000ff'/></style><second/>",
    };
    for (char const* xml : broken)
    {
        TBUIStyle style;
        ASSERT_EQ(0u, style.Load(TBTestString(good.c_str()))) << TBTestErrorId();
        std::string const path = folder.File("broken.xml");
        TBTestWriteFile(path, xml);
        TBTestClearErrors();
        EXPECT_EQ(1u, style.Load(TBTestString(path.c_str()))) << xml;
        EXPECT_NE("(no error)", TBTestErrorId()) << xml;
        EXPECT_EQ(1, style.GetValues().GetCount()) << xml;
        EXPECT_EQ("ff00ff00", Utf8(style.GetValue(u"edit", u"color", nullptr))) << xml;
    }
    TBUIStyle style;
    EXPECT_EQ(1u, style.Load(TBTestString(folder.File("absent.xml").c_str())));
    EXPECT_EQ(0, style.GetValues().GetCount());
}

// Nested elements, as deep as the parser takes them, join every name into the key.
TEST_F(TBUIStyleTest, NestedElementsJoinEveryNameIntoTheKey)
{
    constexpr int kDepth = 200;
    std::string xml;
    for (int i = 0; i < kDepth; i++)
        xml += "<e>";
    xml += "<e a='deep'/>";
    for (int i = 0; i < kDepth; i++)
        xml += "</e>";
    TBUIStyle style;
    ASSERT_EQ(0u, ReadText(style, xml)) << TBTestErrorId();
    ASSERT_EQ(1, style.GetValues().GetCount());
    EXPECT_EQ("deep", Utf8(style.GetValues().GetValue(0)));
    // The root's name plays no part: kDepth names, kDepth - 1 dashes, then "-a".
    EXPECT_EQ(size_t(kDepth) * 2 + 1, Utf8(style.GetValues().GetKey(0)).size());
}

TEST_F(TBUIStyleTest, TheBuiltInPaletteAndFonts)
{
    EXPECT_EQ(0xff000080u, TBUIStyle::GetDefaultColor(5).GetValue());
    EXPECT_EQ(0xffffffffu, TBUIStyle::GetDefaultColor(7).GetValue());
    EXPECT_EQ(0u, TBUIStyle::GetDefaultColor(0).GetValue());
    EXPECT_EQ(0u, TBUIStyle::GetDefaultColor(10).GetValue());
    EXPECT_TRUE(TBUIFont(u"Tahoma", 12.0f, 0) == TBUIStyle::GetDefaultFont(1));
    EXPECT_TRUE(TBUIFont(u"Tahoma", 10.0f, TBUIFont::Bold) == TBUIStyle::GetDefaultFont(3));
}
