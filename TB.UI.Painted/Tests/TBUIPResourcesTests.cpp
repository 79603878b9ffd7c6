// The fixed resources and style keys that the painted widgets read: each picture loads, and each
// style value is there in the default sheet and means what its reader expects.
#include "TBUIImage.h"
#include "TBUIPBMCombo.h"
#include "TBUIPColorBox.h"
#include "TBUIPHistoryLine.h"
#include "TBUIPImage.h"
#include "TBUIPLabel.h"
#include "TBUIPToggle.h"
#include "TBUIPUpDownEdit.h"
#include "TBUIPInfoBackground.h"
#include "TBUIPScrollBar.h"
#include "TBUIPTabs.h"
#include "TBUIPainter.h"
#include "TBUIPainterGDI_TB.h"
#include "TBUIStyle.h"
#include "TBWUISound.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

namespace
{
TBUIStyle& DefaultStyle()
{
    return *TBUIStyle::GetDefault();
}
} // namespace

TEST(TBUIPResources, FixedPicturesLoad)
{
    char16_t const* const names[] = {TBUIPInfoBackground::kPictureName, TBUIPHistoryLine::kMarkPicture,
                                     TBUIPHistoryLine::kSelectedPicture, TBUIPHistoryLine::kHoveredPicture,
                                     u"Icons/GroupBox.png"};
    for (char16_t const* name : names)
    {
        TBUIImage image;
        ASSERT_EQ(image.LoadResource(name), 0u) << TBTestUTF8(TBString(name));
        EXPECT_GT(image.GetSize().x, 0.0f);
    }
    // The panel's picture is larger than its fixed parts.
    TBUIImage info;
    ASSERT_EQ(info.LoadResource(TBUIPInfoBackground::kPictureName), 0u);
    EXPECT_GT(info.GetSize().x, TBUIPInfoBackground::kFixedLeft);
    EXPECT_GT(info.GetSize().y, TBUIPInfoBackground::kFixedBottom);
}

TEST(TBUIPResources, StyleKeysOfTheDefaultSheet)
{
    struct Colour
    {
        char16_t const* selector;
        char16_t const* key;
    };
    Colour const colours[] = {
        {u"icon", u"color"},
        {u"icon", u"background-active"},
        {u"icon", u"background-over"},
        {u"icon-largetext", u"color"},
        {u"icon-largetext", u"background-active"},
        {u"icon-largetext", u"background-over"},
        {u"waitwidget", u"color"},
        {u"waitwidget", u"background"},
        {u"background", u"color"},
    };
    for (Colour const& c : colours)
    {
        TBString const text = DefaultStyle().GetValue(c.selector, c.key, nullptr);
        TBUIColor colour;
        EXPECT_EQ(colour.FromString(text), 0u)
            << TBTestUTF8(TBString(c.selector)) << "-" << TBTestUTF8(TBString(c.key));
        EXPECT_NE(colour.GetAlpha(), 0u)
            << TBTestUTF8(TBString(c.selector)) << "-" << TBTestUTF8(TBString(c.key));
    }
    for (char16_t const* selector : {u"icon", u"icon-largetext"})
    {
        for (char16_t const* key : {u"shadow", u"shiny"})
        {
            TBString const value = DefaultStyle().GetValue(selector, key, nullptr);
            EXPECT_TRUE(value == u"true" || value == u"false") << TBTestUTF8(TBString(selector));
        }
        EXPECT_FALSE(DefaultStyle().GetValue(selector, u"font-family", nullptr).IsEmpty());
        EXPECT_GT(DefaultStyle().GetValue(selector, u"font-size", nullptr).ToFloat(), 0.0f);
    }
    // The group box: a picture that loads, and four nine-slice margins.
    TBString const image = DefaultStyle().GetValue(u"groupbox", u"image", nullptr);
    ASSERT_TRUE(image.StartsWith(u"#"));
    TBUIImage picture;
    EXPECT_EQ(picture.LoadResource(image.Mid(1, -1)), 0u);
    TBTList<TBString> slices;
    DefaultStyle().GetValue(u"groupbox", u"stretch", nullptr).Split(slices, u',');
    EXPECT_EQ(slices.GetCount(), 4);
    // The colour box's style has no colour and no border of its own, or it would hide the
    // layout's colours and frame.
    TBUIPColorBox box(u"box", R<TBWUIContainer>());
    EXPECT_TRUE(box.GetStyleValue(box.GetStyleClass(), u"color").IsEmpty())
        << TBTestUTF8(box.GetStyleClass());
    EXPECT_EQ(box.GetStyleValue(box.GetStyleClass(), u"border").ToInt(), 0);
}

TEST(TBUIPResources, TabPicturesLookSoundAndStyle)
{
    // The tab container's built-in pictures, the tab frame's cross and the click of the strip.
    for (char16_t const* name :
         {u"Icons/TabActive.png", u"Icons/TabInactive.png", u"Icons/TabOver.png", u"Icons/SmallCancel.png"})
    {
        TBUIImage image;
        ASSERT_EQ(image.LoadResource(name), 0u) << TBTestUTF8(TBString(name));
        EXPECT_GT(image.GetSize().x, 0.0f);
    }
    EXPECT_EQ(TBWUISound::Play(u"Sounds/CLICK.wav"), 0u);
    // The strips' default look gives every position its pictures and opaque text colours.
    TBUIPTabs tabs(u"tabs", R<TBWUIContainer>());
    ASSERT_EQ(tabs.LoadLook(), 0u) << TBTestUTF8(tabs.GetLookPath());
    TBUIPTabs::Look const& look = tabs.GetLook();
    for (TBUIPTabs::Look::TabLook const* record : {&look.first, &look.normal, &look.last})
    {
        for (TBString const* path : {&record->imageActive, &record->imageInactive, &record->imageOver})
        {
            TBUIImage image;
            EXPECT_EQ(image.LoadResource(*path), 0u) << TBTestUTF8(*path);
        }
        for (TBUIColor const* colour : {&record->colorActive, &record->colorInactive, &record->colorOver})
            EXPECT_EQ(colour->GetAlpha(), 0xFFu);
    }
    // The tab container's style "tabs": its text and background colours.
    for (char16_t const* key : {u"color", u"background-color"})
    {
        TBUIColor colour;
        EXPECT_EQ(colour.FromString(DefaultStyle().GetValue(u"tabs", key, nullptr)), 0u)
            << TBTestUTF8(TBString(key));
        EXPECT_EQ(colour.GetAlpha(), 0xFFu);
    }
}

TEST(TBUIPResources, ScrollBarSkinsCutIntoNinePiecesPerOrientation)
{
    for (bool vertical : {false, true})
    {
        TBUIPScrollBar bar(u"bar", R<TBWUIContainer>());
        bar.SetVertical(vertical);
        TBString const selector = bar.GetSkinSelector();
        unsigned int split = 0;
        ASSERT_EQ(bar.GetStyleValue(selector, u"split_color").ParseHex(split), 0u);
        EXPECT_EQ(split, 0xFFFF00FFu);
        TBVector2 thickness;
        for (char16_t const* key : {u"active", u"inactive"})
        {
            TBString const url = bar.GetStyleURL(selector, key);
            TBTList<R<TBUIImage>> const pieces = bar.GetSkinPieces(url);
            ASSERT_EQ(pieces.GetCount(), TBUIPScrollBar::kPieceCount) << TBTestUTF8(url);
            // Every piece spans the whole thickness; the arrows are as long as the bar is thick.
            TBVector2 const arrow = pieces[0]->GetSize();
            EXPECT_EQ(vertical ? arrow.y : arrow.x, vertical ? arrow.x : arrow.y) << TBTestUTF8(url);
            for (i32 i = 0; i < pieces.GetCount(); i++)
                EXPECT_EQ(vertical ? pieces[i]->GetSize().x : pieces[i]->GetSize().y,
                          vertical ? arrow.x : arrow.y);
            thickness = arrow;
        }
        bar.SetRange(100.0f, 10.0f);
        EXPECT_EQ(bar.GetMinSize(), TBVector2(thickness.x, thickness.x));
        // Painted, every part has ink across the bar's middle line: no piece is lost to scaling.
        float const side = vertical ? thickness.x : thickness.y;
        bar.SetRect(vertical ? TBRect(0.0f, 0.0f, side, 200.0f) : TBRect(0.0f, 0.0f, 200.0f, side));
        TBObjectDeleteHandler<TBUIImage> canvas(new TBUIImage);
        ASSERT_EQ(canvas->Create(vertical ? TBVector2(side, 200.0f) : TBVector2(200.0f, side)), 0u);
        ASSERT_EQ(canvas->Fill(TBUIColor(0xFFFFFFFFu)), 0u);
        {
            TBUIPainterGDI_TB painter{R<TBUIImage>(canvas.Get())};
            bar.Paint(painter);
        }
        TBUIImageData const& data = canvas->GetData();
        int const middle = int(side) / 2;
        for (int along = 0; along < 200; along++)
        {
            int const x = vertical ? middle : along;
            int const y = vertical ? along : middle;
            EXPECT_NE(data.GetPixels()[y * data.GetWidth() + x].GetValue(), 0xFFFFFFFFu) << along;
        }
    }
}

namespace
{
// A widget without a parent reads the default sheet as every painted widget does.
TBUIPLabel& Reader()
{
    static TBUIPLabel& reader = *new TBUIPLabel(u"reader", R<TBWUIContainer>());
    return reader;
}

TBVector2 PictureSize(TBString const& url)
{
    R<TBUIImage> const picture = TBUIPImage::GetCachedImage(url);
    return picture ? picture->GetSize() : TBVector2(0.0f, 0.0f);
}
} // namespace

// The pictures the controls name in code: each loads (filters applied), at the size their fixed
// segments describe where they have them.
TEST(TBUIPResources, ControlPicturesLoadAtTheirSegmentSizes)
{
    struct Picture
    {
        char16_t const* url;
        float width, height; // 0: any
    };
    Picture const pictures[] = {
        {TBUIPToggle::BorderURL, 58.0f, 23.0f},
        {TBUIPToggle::ColorTrackURL, 46.0f, 23.0f},
        {TBUIPToggle::NoColorTrackURL, 46.0f, 23.0f},
        {TBUIPToggle::KnobURL, 23.0f, 23.0f},
        {TBUIPUpDownEdit::kBackgroundPicture, 84.0f, 31.0f},
        {TBUIPUpDownEdit::kUpPicture, 28.0f, 15.0f},
        {TBUIPUpDownEdit::kUpHoveredPicture, 28.0f, 15.0f},
        {TBUIPUpDownEdit::kUpPressedPicture, 28.0f, 15.0f},
        {TBUIPUpDownEdit::kDownPicture, 28.0f, 0.0f},
        {TBUIPUpDownEdit::kDownHoveredPicture, 28.0f, 0.0f},
        {TBUIPUpDownEdit::kDownPressedPicture, 28.0f, 0.0f},
        {u"#Icons/NavigatorButtonH.png", 0.0f, 0.0f},
        {u"#Icons/NavigatorButtonP.png", 0.0f, 0.0f},
        {u"#Icons/MoreH.png", 0.0f, 0.0f},
    };
    for (Picture const& p : pictures)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(p.url)));
        TBVector2 const size = PictureSize(p.url);
        EXPECT_GT(size.x, 0.0f);
        EXPECT_GT(size.y, 0.0f);
        if (p.width > 0.0f)
        {
            EXPECT_EQ(size.x, p.width);
        }
        if (p.height > 0.0f)
        {
            EXPECT_EQ(size.y, p.height);
        }
    }
}

// The style keys the controls read from the default sheet through a widget's reader (a missing
// state falls back by cutting its selector at the last "-"): each picture loads, each colour is
// one, each font has a family and a size, each flag is true or false, each stretch list parses.
TEST(TBUIPResources, ControlStyleKeysOfTheDefaultSheet)
{
    TBUIPLabel& reader = Reader();
    TBTList<TBString> pictures;
    TBTList<TBString> colours;
    TBTList<TBString> fonts;
    for (char16_t const* base : {u"checkbox", u"radiobutton"})
        for (char16_t const* state :
             {u"-checked", u"-checked-over", u"-unchecked", u"-unchecked-over", u"-disabled-checked",
              u"-disabled-checked-over", u"-disabled-unchecked", u"-disabled-unchecked-over"})
        {
            TBString const selector = TBString(base) + state;
            pictures.Add(selector);
            colours.Add(selector + u" color");
            fonts.Add(selector);
            TBString const shadow = reader.GetStyleValue(selector, u"shadow");
            EXPECT_TRUE(shadow == u"true" || shadow == u"false") << TBTestUTF8(selector);
        }
    for (char16_t const* orientation : {u"slider-horizontal", u"slider-vertical"})
        for (char16_t const* state : {u"-normal", u"-over", u"-disabled"})
            pictures.Add(TBString(orientation) + state);
    for (char16_t const* end : {u"slider-horizontal-start", u"slider-horizontal-end"})
    {
        for (char16_t const* state : {u"-normal", u"-over", u"-disabled"})
            pictures.Add(TBString(end) + state);
        for (char16_t const* key : {u"stretch-cols", u"stretch-rows"})
        {
            TBTList<TBUIPainter::Stretch> stretch;
            EXPECT_EQ(TBUIPainter::Stretch::FromString(reader.GetStyleValue(end, key), stretch), 0u)
                << TBTestUTF8(TBString(end)) << " " << TBTestUTF8(TBString(key));
            EXPECT_GT(stretch.GetCount(), 0) << TBTestUTF8(TBString(end)) << " " << TBTestUTF8(TBString(key));
        }
    }
    pictures.Add(u"toolbox");
    for (char16_t const* colour :
         {u"barcode foreground-color", u"barcode background-color", u"addressbar border-color",
          u"addressbar color", u"addressbar background-color", u"textedit border-color",
          u"textedit highlight-color", u"textedit color", u"textedit background-color", u"upDownEdit color",
          u"slider line-color"})
        colours.Add(colour);
    fonts.Add(u"label-level20");
    fonts.Add(u"upDownEdit");

    for (i32 i = 0; i < pictures.GetCount(); i++)
    {
        TBString const url = reader.GetStyleURL(pictures[i], u"image");
        EXPECT_GT(PictureSize(url).x, 0.0f) << TBTestUTF8(pictures[i]) << " " << TBTestUTF8(url);
    }
    for (i32 i = 0; i < colours.GetCount(); i++)
    {
        TBTList<TBString> words;
        colours[i].Split(words, u' ');
        ASSERT_EQ(words.GetCount(), 2);
        TBUIColor colour;
        EXPECT_EQ(colour.FromString(reader.GetStyleValue(words[0], words[1])), 0u) << TBTestUTF8(colours[i]);
        EXPECT_EQ(colour.GetAlpha(), 0xFFu) << TBTestUTF8(colours[i]);
    }
    for (i32 i = 0; i < fonts.GetCount(); i++)
    {
        EXPECT_FALSE(reader.GetStyleValue(fonts[i], u"font-family").IsEmpty()) << TBTestUTF8(fonts[i]);
        EXPECT_GT(reader.GetStyleValue(fonts[i], u"font-size").ToFloat(), 0.0f) << TBTestUTF8(fonts[i]);
    }
    // The toolbox's nine-slice margins: four numbers.
    TBTList<TBString> slices;
    reader.GetStyleValue(u"toolbox", u"stretch").Split(slices, u',');
    EXPECT_EQ(slices.GetCount(), 4);
    // The colour box's style has no colour and no border of its own, or it would hide the
    // layout's colours and frame.
    TBUIPColorBox box(u"box", R<TBWUIContainer>());
    EXPECT_TRUE(box.GetStyleValue(box.GetStyleClass(), u"color").IsEmpty())
        << TBTestUTF8(box.GetStyleClass());
    EXPECT_EQ(box.GetStyleValue(box.GetStyleClass(), u"border").ToInt(), 0);
}

namespace
{
u32 PixelOf(TBUIImage const& image, int x, int y)
{
    TBUIImageData const& data = image.GetData();
    return data.GetPixels()[y * data.GetWidth() + x].GetValue();
}
} // namespace

// The skinned combo's looks: each field picture is wider and higher than the pieces that keep
// their size (the sides, the arrow area at the right), shows the look's background where the
// text goes and its border at the edge; each arrow fits the look's arrow area, and its hovered
// twin has the same size and is white wherever it has ink, so that the main colour tints it.
// The label levels of the looks' fonts are in the default sheet.
TEST(TBUIPResources, SkinnedComboPicturesAndFonts)
{
    for (TBUIPBMCombo::Preset const& look : TBUIPBMCombo::Presets)
    {
        SCOPED_TRACE(TBTestUTF8(TBString(look.mode)));
        if (look.shape[0] != 0)
        {
            R<TBUIImage> const image = TBUIPImage::GetCachedImage(look.shape);
            ASSERT_TRUE(image);
            TBVector2 const size = image->GetSize();
            EXPECT_GT(size.x, TBUIPBMCombo::kShapeBorder + look.arrowWidth);
            EXPECT_GT(size.y, 2.0f * TBUIPBMCombo::kShapeBorder);
            EXPECT_EQ(PixelOf(*image, 8, int(size.y) / 2), look.backgroundColor);
            EXPECT_EQ(PixelOf(*image, int(size.x) / 2, 0), look.borderColor);
        }
        R<TBUIImage> const plain = TBUIPImage::GetCachedImage(look.arrow);
        R<TBUIImage> const hovered = TBUIPImage::GetCachedImage(look.arrowHighlighted);
        ASSERT_TRUE(plain && hovered);
        EXPECT_LE(plain->GetSize().x, look.arrowWidth);
        EXPECT_EQ(plain->GetSize(), hovered->GetSize());
        // The tip's column at the top row is ink.
        int const middle = int(plain->GetSize().x) / 2;
        EXPECT_EQ(TBUIColor(PixelOf(*plain, middle, 0)).GetAlpha(), 0xFFu);
        // The unfiltered hovered picture: white ink only.
        TBString const tinted(look.arrowHighlighted);
        ASSERT_TRUE(tinted.EndsWith(u"#Multiply"));
        TBString const name = tinted.Mid(1, tinted.Find(u"#Multiply") - 1);
        TBUIImage white;
        ASSERT_EQ(white.LoadResource(name), 0u) << TBTestUTF8(name);
        TBUIImageData const& data = white.GetData();
        int inked = 0;
        for (int i = 0; i < data.GetWidth() * data.GetHeight(); i++)
        {
            TBUIColor const c(data.GetPixels()[i].GetValue());
            if (c.GetAlpha() == 0)
                continue;
            inked++;
            EXPECT_EQ(c.GetValue() | 0xFF000000u, 0xFFFFFFFFu) << TBTestUTF8(name) << " " << i;
        }
        EXPECT_GT(inked, 0) << TBTestUTF8(name);
        TBString const level = TBString(u"label-level") + look.labelLevel;
        EXPECT_FALSE(Reader().GetStyleValue(level, u"font-family").IsEmpty()) << TBTestUTF8(level);
        EXPECT_GT(Reader().GetStyleValue(level, u"font-size").ToFloat(), 0.0f) << TBTestUTF8(level);
    }
}
