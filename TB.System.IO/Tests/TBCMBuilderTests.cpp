/*
 * Checks that both builders turn XML text into binary XML that reads back as the same tree, and
 * that malformed input or a failing target is reported. Build creates a builder by name, runs it
 * from memory to memory and folds the output or the error into one string, so that a test can
 * compare a single value.
 */
#include "TBCMBuilder.h"

#include "TBCMBuilderBXML.h"
#include "TBCMBuilderBXML2.h"
#include "TBStreamBufferConst.h"
#include "TBStreamBufferMemory.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

#include "TBStreamTestSupport.h"
#include "TBXmlTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
char const kDocument[] = "<?xml version='1.0'?>\n<list n='2'><entry id='a'>one</entry>"
                         "<entry id='b'>\xE2\x82\xAC</entry></list>";

// The builder's output for the document, or "!" and the error id.
std::string Build(TBString const& builderName, std::string const& xml)
{
    TBObjectDeleteHandler<TBCMBuilder> builder(TBCMBuilder::Create(builderName));
    if (!builder)
        return "!unknown";
    TBStreamBufferConst source(reinterpret_cast<u8 const*>(xml.data()), u32(xml.size()));
    TBStreamBufferMemory target;
    // Bytes left in the target after an error change the returned string, so comparing with the
    // bare error id also proves that nothing was written.
    if (builder->Build(source, target) != 0)
        return "!" + TBTestErrorId() + (target.GetSize64() == 0 ? "" : " (bytes written)");
    return TBTestBytes(target);
}
} // namespace

TEST(TBCMBuilder, RegistryCreatesBothBuilders)
{
    struct Case
    {
        char16_t const* name;
        TBType const* type;
    };
    for (Case const& c : {Case{u"TBCMBuilderBXML", TBCMBuilderBXML::GetClassType()},
                          Case{u"TBCMBuilderBXML2", TBCMBuilderBXML2::GetClassType()}})
    {
        TBObjectDeleteHandler<TBCMBuilder> builder(TBCMBuilder::Create(c.name));
        ASSERT_TRUE(!!builder) << TBTestUTF8(c.name);
        EXPECT_EQ(builder->GetType(), c.type);
        EXPECT_EQ(c.type->GetParent(), TBCMBuilder::GetClassType());
    }
    EXPECT_EQ(TBCMBuilder::GetClassType()->GetParent(), TBObject::GetClassType());
    // Neither a shortened name nor the name of the base class yields a builder.
    EXPECT_EQ(TBCMBuilder::Create(u"BXML"), nullptr);
    EXPECT_EQ(TBCMBuilder::Create(u"TBCMBuilder"), nullptr);
}

TEST(TBCMBuilder, XmlTextBecomesBinaryXml)
{
    TBXmlDom parsed;
    // sizeof counts the literal's closing zero, which is not part of the document.
    TBStreamBufferConst text(reinterpret_cast<u8 const*>(kDocument), u32(sizeof kDocument - 1));
    ASSERT_EQ(TBXmlParser::Parse(text, parsed), 0u);

    struct Case
    {
        char16_t const* name;
        unsigned int flags;
        std::string version;
    };
    // The explicit lengths 4 and 8 keep the zero bytes, at which a plain C string would end.
    for (Case const& c : {Case{u"TBCMBuilderBXML", 0, std::string("\x01\0\0\0", 4)},
                          Case{u"TBCMBuilderBXML2", 1, std::string("\x02\0\0\0\x01\0\0\0", 8)}})
    {
        std::string bytes = Build(c.name, kDocument);
        // The same four bytes open both outputs. The version bytes follow at offset 4: four of
        // them for the first builder, eight for the second.
        ASSERT_EQ(bytes.substr(0, 4), "\x13\x17\x19\x23") << bytes;
        EXPECT_EQ(bytes.substr(4, c.version.size()), c.version);

        TBXmlDom back;
        TBStreamBufferConst binary(reinterpret_cast<u8 const*>(bytes.data()), u32(bytes.size()));
        ASSERT_EQ(TBXmlParser::UnstreamBin(binary, back), 0u) << TBTestErrorId();
        EXPECT_TRUE(TBTestSameTree(parsed, back));
        // The three UTF-8 bytes E2 82 AC of the second entry come back as the single unit U+20AC.
        EXPECT_EQ(back.children[1].text, u"\u20ac");
        // Only version 2 keeps the lines (every parsed element is on line 1).
        EXPECT_EQ(back.children[1].line, c.flags ? 1u : 0u);
    }
}

TEST(TBCMBuilder, MalformedTextWritesNothing)
{
    for (char16_t const* name : {u"TBCMBuilderBXML", u"TBCMBuilderBXML2"})
    {
        EXPECT_EQ(Build(name, "<list><entry></list>"), "!ParseSAX.Malformed");
        EXPECT_EQ(Build(name, ""), "!ParseSAX.Malformed");
    }
    // A target that refuses the bytes fails the build.
    TBCMBuilderBXML builder;
    TBStreamBufferConst source(reinterpret_cast<u8 const*>(kDocument), u32(sizeof kDocument - 1));
    // Build always supplies a memory target, so this case calls the builder itself.
    TBTestFailingWriter target(1);
    EXPECT_EQ(builder.Build(source, target), 1u);
    EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
}
