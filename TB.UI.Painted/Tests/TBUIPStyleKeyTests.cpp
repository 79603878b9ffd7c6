// The painted controls' declared style keys against the default sheet: every key a control's
// table marks as given is there, and every value that is there means what its reader expects. A
// key renamed in code or dropped from the sheet fails here.
#include "TBUIPAddressBar.h"
#include "TBUIPBMCheckBox.h"
#include "TBUIPBarCode.h"
#include "TBUIPButton.h"
#include "TBUIPCheckBox.h"
#include "TBUIPColorBox.h"
#include "TBUIPCombo.h"
#include "TBUIPEdit.h"
#include "TBUIPEditCore.h"
#include "TBUIPGridBackground.h"
#include "TBUIPGroupBackground.h"
#include "TBUIPIcon.h"
#include "TBUIPImage.h"
#include "TBUIPItemBrowser.h"
#include "TBUIPLabel.h"
#include "TBUIPProgressBar.h"
#include "TBUIPRadioButton.h"
#include "TBUIPScriptView.h"
#include "TBUIPScrollBar.h"
#include "TBUIPSlider.h"
#include "TBUIPStyleKey.h"
#include "TBUIPTextEdit.h"
#include "TBUIPToolboxBackground.h"
#include "TBUIPTreeView.h"
#include "TBUIPUpDownEdit.h"
#include "TBUIPWaitWidget.h"
#include "TBUIPainter.h"
#include "TBUIStyle.h"
#include "TBTestErrors.h"
#include "TBTestString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One control's declared keys and the style class they follow.
struct Contract
{
    // The reader only labels failure messages; no lookup depends on it.
    std::string reader;
    TBString styleClass;
    // The entry keeps a bare pointer into the control's table, so the table must outlive the
    // entry, and its length has to travel along in count.
    TBUIPStyleKey const* keys;
    size_t count;
};

// Taking the table as an array reference lets the compiler deduce N, so a key added to a control's
// table is checked without a number to update here. Widget may differ from the class that declares
// the table.
template <class Widget, size_t N> Contract Of(char const* reader, TBUIPStyleKey const (&keys)[N])
{
    // The widget has no parent and lives only for this call; it is built just to ask which style
    // class it follows.
    Widget widget(u"probe", R<TBWUIContainer>());
    return {reader, widget.GetStyleClass(), keys, N};
}

// A table declared in a base class is checked through a concrete control: TBUIPEdit stands for
// TBUIPEditCore and TBUIPEditBase besides its own table. The check box table appears twice because
// its keys are looked up once under the check box's style class and once under the radio button's.
std::vector<Contract> Contracts()
{
    return {
        Of<TBUIPLabel>("TBUIPControl (TBUIPLabel)", TBUIPControl::StyleKeys::kTable),
        Of<TBUIPEdit>("TBUIPEditCore (edit)", TBUIPEditCore::StyleKeys::kTable),
        Of<TBUIPEdit>("TBUIPEditBase (edit)", TBUIPEditBase::StyleKeys::kTable),
        Of<TBUIPAddressBar>("TBUIPAddressBar", TBUIPAddressBar::StyleKeys::kTable),
        Of<TBUIPBarCode>("TBUIPBarCode", TBUIPBarCode::StyleKeys::kTable),
        Of<TBUIPButton>("TBUIPButton", TBUIPButton::StyleKeys::kTable),
        Of<TBUIPColorBox>("TBUIPColorBox", TBUIPColorBox::StyleKeys::kTable),
        Of<TBUIPGridBackground>("TBUIPGridBackground", TBUIPGridBackground::StyleKeys::kTable),
        Of<TBUIPGroupBackground>("TBUIPGroupBackground", TBUIPGroupBackground::StyleKeys::kTable),
        Of<TBUIPIcon>("TBUIPIcon", TBUIPIcon::StyleKeys::kTable),
        Of<TBUIPLabel>("TBUIPLabel", TBUIPLabel::StyleKeys::kTable),
        Of<TBUIPProgressBar>("TBUIPProgressBar", TBUIPProgressBar::StyleKeys::kTable),
        Of<TBUIPScriptView>("TBUIPScriptView", TBUIPScriptView::StyleKeys::kTable),
        Of<TBUIPTextEdit>("TBUIPTextEdit", TBUIPTextEdit::StyleKeys::kTable),
        Of<TBUIPToolboxBackground>("TBUIPToolboxBackground", TBUIPToolboxBackground::StyleKeys::kTable),
        Of<TBUIPWaitWidget>("TBUIPWaitWidget", TBUIPWaitWidget::StyleKeys::kTable),
        Of<TBUIPBMCheckBox>("TBUIPBMCheckBox", TBUIPBMCheckBox::StyleKeys::kTable),
        Of<TBUIPCheckBox>("TBUIPCheckBox", TBUIPCheckBox::StyleKeys::kTable),
        Of<TBUIPRadioButton>("TBUIPCheckBox (TBUIPRadioButton)", TBUIPCheckBox::StyleKeys::kTable),
        Of<TBUIPCombo>("TBUIPCombo", TBUIPCombo::StyleKeys::kTable),
        Of<TBUIPEdit>("TBUIPEdit", TBUIPEdit::StyleKeys::kTable),
        Of<TBUIPItemBrowser>("TBUIPItemBrowser", TBUIPItemBrowser::StyleKeys::kTable),
        Of<TBUIPScrollBar>("TBUIPScrollBar", TBUIPScrollBar::StyleKeys::kTable),
        Of<TBUIPSlider>("TBUIPSlider", TBUIPSlider::StyleKeys::kTable),
        Of<TBUIPTreeView>("TBUIPTreeView", TBUIPTreeView::StyleKeys::kTable),
        Of<TBUIPUpDownEdit>("TBUIPUpDownEdit", TBUIPUpDownEdit::StyleKeys::kTable),
    };
}

// The resource as it is, apart from the process's default style, whose values other tests of this
// program set for their length.
TBUIStyle& ResourceSheet()
{
    // The lambda runs on the first call only. Its sheet is never deleted, so the reference stays
    // valid for every later test in the process.
    static TBUIStyle& sheet = []() -> TBUIStyle&
    {
        TBUIStyle* loaded = new TBUIStyle;
        // ASSERT_EQ cannot be used in a function that returns a value, so a failed load is
        // reported here and the checks go on with whatever the sheet holds.
        EXPECT_EQ(loaded->Load(u"#Style/Default.xml"), 0u);
        return *loaded;
    }();
    return sheet;
}

// Fault takes an empty result as the sign that the sheet has no such entry.
TBString Value(TBString const& selector, TBString const& property)
{
    return ResourceSheet().GetValue(selector, property, nullptr);
}

// Accepts an optional leading minus, digits and at most one point. "-0.5", ".5" and "5." pass;
// "+1", "1e3", "1.2.3" and a number with spaces around it do not.
bool IsNumber(TBString const& text)
{
    std::string const s = TBTestUTF8(text);
    if (s.empty())
        return false;
    size_t i = s[0] == '-' ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < s.size(); i++)
    {
        if (s[i] >= '0' && s[i] <= '9')
            digits = true;
        else if (s[i] == '.' && !point)
            point = true;
        else
            return false;
    }
    // "-" and "." get through the loop without being refused, so at least one digit is asked for
    // here.
    return digits;
}

// With ';' the text "8;4;8;4" passes, while "8;4;8" fails on the count and "8;4;;4" on its empty
// piece.
bool FourNumbers(TBString const& text, char16_t separator)
{
    TBTList<TBString> pieces;
    text.Split(pieces, separator);
    bool numbers = pieces.GetCount() == 4;
    for (i32 i = 0; i < pieces.GetCount(); i++)
    {
        TBString piece = pieces[i];
        // IsNumber refuses blanks, so the trim is what lets "8; 4; 8; 4" pass.
        piece.Trim();
        numbers = numbers && IsNumber(piece);
    }
    return numbers;
}

// A picture without width or height counts as no picture, even when the image itself could be had.
bool IsPicture(TBString const& url)
{
    R<TBUIImage> const picture = TBUIPImage::GetCachedImage(url);
    return !!picture && picture->GetSize().x > 0.0f && picture->GetSize().y > 0.0f;
}

// Whether a conversion of a sheet value worked. One that fails raises its record, which is taken
// here: the fault text reports it, and a record left pending would trip a later test.
bool Converted(u32 failed, char const* id)
{
    if (!failed)
        return true;
    // The id is compared before the record is removed. A failure with another id fails the test
    // here, in addition to the fault that the caller reports.
    EXPECT_EQ(TBTestLastErrorId(), id);
    if (TBError::GetCurrent().GetErrors().GetCount() > 0)
        TBError::GetCurrent().GetErrors().RemoveLast();
    return false;
}

// What is wrong with the key in the default sheet; empty when nothing is.
std::string Fault(TBString const& selector, TBUIPStyleKey const& key)
{
    using Kind = TBUIPStyleKey::Kind;
    TBString const property(key.property);
    if (key.kind == Kind::Font)
    {
        // A font key is no entry by itself: "font" stands for the two entries "font-family" and
        // "font-size".
        TBString const family = Value(selector, property + u"-family");
        TBString const size = Value(selector, property + u"-size");
        // Only the absence of both parts counts as missing. One part alone goes on to the next
        // line and is a fault even for a key that need not be in the sheet.
        if (family.IsEmpty() && size.IsEmpty())
            return key.inDefaultSheet ? "missing" : "";
        return !family.IsEmpty() && IsNumber(size) && size.ToFloat() > 0.0f ? "" : "no font";
    }
    TBString const text = Value(selector, property);
    // A key not marked as given may be absent, but once it has a value that value is checked like
    // any other.
    if (text.IsEmpty())
        return key.inDefaultSheet ? "missing" : "";
    bool fits = false;
    switch (key.kind)
    {
    case Kind::Color:
    {
        TBUIColor colour;
        fits = Converted(colour.FromString(text), "ParseHex.BadFormat");
        break;
    }
    case Kind::Rect:
        // Rect and Slices both need four numbers but differ in the separator: semicolons here,
        // commas for Slices.
        fits = FourNumbers(text, u';');
        break;
    case Kind::Image:
        fits = IsPicture(text);
        break;
    case Kind::Flag:
        fits = text == u"true" || text == u"false";
        break;
    case Kind::Number:
        fits = IsNumber(text);
        break;
    case Kind::Alignment:
    {
        // Each letter can only clear the result. Order, repeats and opposite letters are not
        // judged, so "LR" passes; empty text has already returned above.
        fits = true;
        for (char const c : TBTestUTF8(text))
            fits = fits && (c == 'L' || c == 'R' || c == 'T' || c == 'B');
        break;
    }
    case Kind::Stretch:
    {
        TBTList<TBUIPainter::Stretch> list;
        // A conversion that succeeds but yields no entries is still a fault.
        fits = Converted(TBUIPainter::Stretch::FromString(text, list), "Stretch.FromString.BadFormat") &&
               list.GetCount() > 0;
        break;
    }
    case Kind::Slices:
        fits = FourNumbers(text, u',');
        break;
    case Kind::Text:
        fits = true;
        break;
    // Fonts returned before the switch; the case only names the remaining kind.
    case Kind::Font:
        break;
    }
    return fits ? "" : "not a value of its kind: " + TBTestUTF8(text);
}

// An empty selector means the control's own class, and one starting with '-' is a state appended
// to it: "button" and "-pressed" give "button-pressed". Anything else is taken as a complete
// selector.
TBString SelectorOf(Contract const& contract, TBUIPStyleKey const& key)
{
    TBString const selector(key.selector);
    if (selector.IsEmpty() || selector.StartsWith(u"-"))
        return contract.styleClass + selector;
    return selector;
}
} // namespace

// Every check starts and ends without a pending error record.
class TBUIPStyleKeyTest : public ::testing::Test
{
protected:
    void SetUp() override { TBTestClearErrors(); }
    void TearDown() override { EXPECT_EQ(TBTestFirstErrorId(), "") << "a record left pending"; }
};

TEST_F(TBUIPStyleKeyTest, DeclaredKeysAreInTheDefaultSheetWithValuesOfTheirKind)
{
    for (Contract const& contract : Contracts())
    {
        // An empty table would pass the loop below without checking anything.
        ASSERT_GT(contract.count, 0u) << contract.reader;
        for (size_t i = 0; i < contract.count; i++)
        {
            TBUIPStyleKey const& key = contract.keys[i];
            TBString const selector = SelectorOf(contract, key);
            // EXPECT rather than ASSERT, so that one run lists every faulty key of every control.
            EXPECT_EQ(Fault(selector, key), "") << contract.reader << ": " << TBTestUTF8(selector) << " "
                                                << TBTestUTF8(TBString(key.property));
        }
    }
}

// The check itself: a renamed key, a dropped state and a value of another kind are caught.
TEST_F(TBUIPStyleKeyTest, CheckCatchesRenamedDroppedAndMistypedKeys)
{
    using Kind = TBUIPStyleKey::Kind;
    struct Case
    {
        // The selector goes straight to Fault, without SelectorOf, which is why the key's own
        // selector stays empty in these rows.
        char16_t const* selector;
        TBUIPStyleKey key;
        char const* fault; // the start of the expected fault
    };
    // The two "outline-color" rows differ only in the last flag: the same absent entry is a fault
    // when the key is marked as given and none when it is not.
    Case const cases[] = {
        {u"button", {u"", u"imgae", Kind::Image, true}, "missing"},
        {u"button-pressed", {u"", TBUIPButton::StyleKeys::kInsets, Kind::Rect, true}, ""},
        {u"barcode", {u"", u"outline-color", Kind::Color, true}, "missing"},
        {u"barcode", {u"", u"outline-color", Kind::Color, false}, ""},
        {u"button", {u"", TBUIPButton::StyleKeys::kImage, Kind::Color, true}, "not a value"},
        {u"button", {u"", TBUIPButton::StyleKeys::kColor, Kind::Image, true}, "not a value"},
        {u"button", {u"", TBUIPButton::StyleKeys::kInsets, Kind::Flag, true}, "not a value"},
        {u"groupbox", {u"", u"stretch", Kind::Rect, true}, "not a value"},
        {u"button", {u"", TBUIPButton::StyleKeys::kColor, Kind::Stretch, true}, "not a value"},
        {u"button", {u"", u"font", Kind::Font, true}, ""},
        {u"waitwidget", {u"", u"font", Kind::Font, true}, "missing"},
    };
    for (Case const& c : cases)
    {
        std::string const fault = Fault(c.selector, c.key);
        // Only the start is compared, because a fault about a wrong value ends with the text found
        // in the sheet.
        EXPECT_EQ(fault.substr(0, std::string(c.fault).size()), c.fault)
            << TBTestUTF8(TBString(c.selector)) << " " << TBTestUTF8(TBString(c.key.property)) << ": "
            << fault;
        // An empty expected start matches any fault, as substr(0, 0) is always empty, so these
        // rows need the full comparison.
        if (c.fault[0] == 0)
        {
            EXPECT_EQ(fault, "");
        }
    }
}
