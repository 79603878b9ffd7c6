// Key sequences, texts, clicks and drags from arbitrary bytes on the painted single-line edit and
// the skinned multi-line edit: after every step the caret and the selection lie inside the text
// and not inside a surrogate pair (nor inside a hard line break of the multi-line edit), and
// editing never makes a lone surrogate out of whole characters. Input: a byte whose lowest bit
// picks the edit, then a stream of operations, each an opcode byte and its arguments.
#include "TBError.h"
#include "TBEventSource.h"
#include "TBGlobalLock.h"
#include "TBPlatform.h"
#include "TBUIPBMTextEdit.h"
#include "TBUIPEdit.h"
#include "TBUIPainterGDI_TB.h"
#include "TBWUIShell.h"
#include "TBWUIWindow.h"

#include "TBFuzzWidgetRegistries.h"
TBClassModule const* const TBClassModules[] = {&TBUIPaintedClasses, &TBFuzzLayoutClasses,
                                               &TBUIGraphicsClasses, &TBFoundationClasses, nullptr};

#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace
{
constexpr size_t kMaxInput = 2048;

// The edit's parent has no parent of its own, so it hands out the shared font measurer itself.
class FuzzGroup : public TBUIPContainer
{
    TB_CLASS(FuzzGroup, TBUIPContainer)
public:
    using TBUIPContainer::TBUIPContainer;
    R<TBUIFontMeasurer> GetFontMeasurer() override { return TBWUIWindow::GetSharedFontMeasurer(); }
};

// Run picks a name by a byte modulo the number of names, so adding or reordering names changes
// what a saved input does. With 29 names, byte 30 means Delete.
constexpr char16_t const* kNames[] = {u"Backspace",
                                      u"Delete",
                                      u"Shift+Backspace",
                                      u"Home",
                                      u"End",
                                      u"Shift+Home",
                                      u"Shift+End",
                                      u"Left",
                                      u"Right",
                                      u"Shift+Left",
                                      u"Shift+Right",
                                      u"Ctrl+Left",
                                      u"Ctrl+Right",
                                      u"Ctrl+A",
                                      u"Ctrl+C",
                                      u"Ctrl+X",
                                      u"Ctrl+V",
                                      u"Space",
                                      u".",
                                      u"Shift+Ctrl+Left",
                                      u"Up",
                                      u"Tab",
                                      u"Ctrl+Z",
                                      u"a",
                                      u"Down",
                                      u"Shift+Up",
                                      u"Shift+Down",
                                      u"Shift+Ctrl+Right",
                                      u"Return"};

// Whole characters only: a BMP unit that is no surrogate, or a valid pair.
TBString Character(uint8_t const*& p, uint8_t const* end)
{
    // Up to three bytes, high byte first, fewer at the end of the input: 01 F6 00 gives 0x1F600.
    // The caller's pointer moves along.
    uint32_t cp = 0;
    for (int i = 0; i < 3 && p < end; i++)
        cp = (cp << 8) | *p++;
    cp %= 0x110000;
    // A surrogate code is replaced by one above 0xFFFF, which is then written as a valid pair.
    if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = 0x1D11E;
    // Control codes move into the printable range: a line feed, 0x0A, becomes an asterisk, 0x2A.
    // So no zero unit and no line break enters a text this way.
    if (cp < 0x20)
        cp += 0x20;
    char16_t units[2];
    if (cp < 0x10000)
    {
        units[0] = char16_t(cp);
        return TBString(units, 1);
    }
    // For 0x1D11E the rest is 0xD11E: its upper ten bits, 0x34, give 0xD834 and its lower ten,
    // 0x11E, give 0xDD1E.
    cp -= 0x10000;
    units[0] = char16_t(0xD800 + (cp >> 10));
    units[1] = char16_t(0xDC00 + (cp & 0x3FF));
    return TBString(units, 2);
}

TBString Text(uint8_t const*& p, uint8_t const* end)
{
    // At most 11 characters. A count of 0 or the end of the input gives an empty text, which is a
    // valid argument for the callers.
    int const count = p < end ? *p++ % 12 : 0;
    TBString text;
    for (int i = 0; i < count && p < end; i++)
        text += (*p & 1) ? TBString(u" ") : Character(p, end);
    return text;
}

bool Lone(TBString const& text)
{
    char16_t const* u = text.GetChars();
    // Counted once: the length is counted unit by unit, and pastes make long texts.
    int const length = text.GetLength();
    for (int i = 0; i < length; i++)
    {
        // A high unit needs a low one right after it, and a low unit a high one right before it.
        // The tests for the ends of the text come first, so no neighbour outside it is read. D834
        // DD1E passes, DD1E D834 fails at its first unit.
        bool const high = u[i] >= 0xD800 && u[i] <= 0xDBFF;
        bool const low = u[i] >= 0xDC00 && u[i] <= 0xDFFF;
        if (high && (i + 1 >= length || !(u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF)))
            return true;
        if (low && (i == 0 || !(u[i - 1] >= 0xD800 && u[i - 1] <= 0xDBFF)))
            return true;
    }
    return false;
}

// A text set from outside may leave the caret past its end, or inside a pair, until the next key
// or click.
template <class Edit> void Check(Edit& edit, bool mayLieOutside)
{
    TBString const text = edit.GetText();
    int const length = text.GetLength();
    int const caret = edit.GetCaret();
    int const anchor = edit.GetAnchor();
    // An anchor of -1 is allowed and skips the position tests below; any other negative value is
    // an error.
    if (caret < 0 || anchor < -1)
        abort();
    // This holds even while the caret may lie outside: the texts passed in consist of whole
    // characters, so a lone half can only come from editing.
    if (Lone(text))
        abort();
    if (mayLieOutside)
        return;
    if (caret > length || anchor > length)
        abort();
    if (TBUIPEditCore::InsideCharacter(text, caret) ||
        (anchor >= 0 && TBUIPEditCore::InsideCharacter(text, anchor)))
        abort();
    // For the single-line edit the type test is false, so a caret inside a break is no error
    // there.
    if (std::is_same<Edit, TBUIPBMTextEdit>::value &&
        (TBUIPEditCore::InsideBreak(text, caret) ||
         (anchor >= 0 && TBUIPEditCore::InsideBreak(text, anchor))))
        abort();
}

// A text the multi-line edit takes from outside: its caret is clipped at once.
void SetOutside(TBUIPEdit& edit, TBString const& text, bool& outside)
{
    (void)edit.SetText(text);
    // Run keeps this set through painting and clipboard steps and clears it after the next key or
    // mouse step.
    outside = true;
}
// The flag is left alone and so stays false for this edit, which means the full check applies
// after every step.
void SetOutside(TBUIPBMTextEdit& edit, TBString const& text, bool&)
{
    edit.SetText(text);
}

// The overloads let Run use one name for both edits. Opcodes 9 and 19 both lead here, but only 19,
// 0x13, has bit 0x10 set and turns the password mode on.
void Mode(TBUIPEdit& edit, uint8_t op)
{
    edit.SetPassword((op & 0x10) != 0);
}
void Mode(TBUIPBMTextEdit& edit, uint8_t op)
{
    if (op & 0x10)
        edit.OnReturn();
}

// Performs one operation per pass and checks the edit after each. The helpers advance the same
// pointer, so the number of bytes an operation takes depends on its kind.
template <class Edit> void Run(uint8_t const*& p, uint8_t const* end, float height)
{
    TBObjectDeleteHandler<FuzzGroup> group(new FuzzGroup(u"g", R<TBWUIContainer>()));
    Edit* edit = new Edit(u"e", R<TBWUIContainer>(group.Get()));
    edit->SetRect(TBRect(0.0f, 0.0f, 120.0f, height));
    edit->SetFocus(true);
    TBObjectDeleteHandler<TBUIImage> canvas(new TBUIImage);
    if (canvas->Create(TBVector2(121.0f, height + 1.0f)) != 0)
        abort();
    TBUIPainterGDI_TB painter{R<TBUIImage>(canvas.Get())};
    bool outside = false;
    // Gives 0 once the input has run out, so an operation cut short still runs.
    auto const next = [&]() -> float { return float(p < end ? *p++ : 0); };
    while (p < end)
    {
        uint8_t const op = *p++;
        // Tells whether the step must bring the caret back into the text. Steps that set it to
        // false leave the flag from an earlier SetText as it was.
        bool clips = true;
        switch (op % 10)
        {
        case 0:
        case 1:
        case 2:
            edit->OnKeyPress(kNames[(p < end ? *p++ : 0) % (sizeof kNames / sizeof kNames[0])]);
            break;
        case 3:
            edit->OnKeyPress(Character(p, end));
            break;
        case 4:
            SetOutside(*edit, Text(p, end), outside);
            clips = false;
            break;
        // This changes only the clipboard; the text reaches the edit when a later Ctrl+V key
        // pastes it.
        case 5:
            (void)TBWUIShell::SetClipboard(Text(p, end));
            clips = false;
            break;
        case 6:
        {
            // Read in its own statement because the order of evaluating arguments is not fixed;
            // otherwise one input could mean different points in different builds. x runs from -8
            // to 247 on an edit 120 wide, y from 0 to just below the height.
            float const x = next() - 8.0f;
            edit->OnClick(TBPoint2(x, next() * height / 256.0f));
            break;
        }
        case 7:
        {
            float const from = next();
            float const to = next();
            float const y = next() * height / 256.0f;
            edit->OnDragStart(TBPoint2(from, y));
            // The offset is relative to the start point: from 10 to 200 gives 190. Its vertical
            // part runs from -128 to 127, so drags leave the edit above and below.
            edit->OnDrag(TBPoint2(from, y), TBVector2(to - from, next() - 128.0f));
            break;
        }
        case 8:
        {
            float const x = next();
            edit->OnDoubleClick(TBPoint2(x, next() * height / 256.0f));
            break;
        }
        default:
            Mode(*edit, op);
            edit->Paint(painter);
            clips = false;
            break;
        }
        // Cleared before the check, so the very step that should clip the caret is already held to
        // the strict rule.
        if (clips)
            outside = false;
        Check(*edit, outside);
    }
    edit->Paint(painter);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static TBGlobalLock& lock = *new TBGlobalLock();
    (void)lock;
    // Static, so the platform is set up on the first run only. A failure aborts, as returning
    // would make every input seem to pass.
    static bool const ready = TBPlat::Init(TBPlat::Backend::Headless) == 0;
    if (!ready)
        abort();
    if (size > kMaxInput)
        return 0;
    uint8_t const* p = data;
    uint8_t const* const end = data + size;
    // An odd first byte picks the multi-line edit, an even one or empty input the single-line
    // edit. The end is tested first, so empty input is never read.
    if (p < end && (*p++ & 1))
        Run<TBUIPBMTextEdit>(p, end, 60.0f);
    else
        Run<TBUIPEdit>(p, end, 24.0f);
    (void)TBWUIShell::SetClipboard(TBString());
    // Clipboard, posted events and error records outlive a run, so they are emptied here to keep
    // one input from affecting the next.
    TBEventSource::ProcessPosted();
    TBError::GetCurrent().GetErrors().RemoveAll();
    return 0;
}
