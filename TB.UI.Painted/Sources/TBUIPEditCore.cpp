/*
 * Edits a run of UTF-16 units with a caret and an optional anchor, both kept off the inside of a
 * character and, with hard breaks on, of a break. Editing commands move the caret at once but
 * leave the units alone: they describe the edit as a Change, which the owner hands to Apply. Until
 * then the caret already refers to the text after the change, which is why _Fit reads through
 * Changed. Caret positions are measured once per text and font and serve hit tests, scrolling and
 * drawing. The rest paints the field's frame and runs the context menu.
 */
#include "TBUIPEditCore.h"
#include "TBFreetype.h"
#include "TBStringNLS.h"
#include "TBTextCluster.h"
#include "TBUIPImage.h"
#include "TBUIPainter.h"
#include "TBWUIKeyboard.h"
#include "TBWUIMenu.h"
#include "TBWUIMenuItemButton.h"
#include "TBWUIShell.h"
#include "TBWUIWidget.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Caps the stars GetShownText makes. A longer password has more units than caret positions, so
// code that indexes the positions clamps to their count.
constexpr i32 kMaxStars = 1023;
constexpr char16_t kZeroWidthSpace = 0x200B;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;
// The caret layout: one line, left-aligned and vertically centred in a box nothing reaches.
constexpr float kLayoutBox = 10000.0f;
constexpr int kAlignLeftCentred = 1;
constexpr u32 kOpaqueWhite = 0xFFFFFFFFu;

// The first half of a surrogate pair; IsLow tests for the second.
bool IsHigh(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The helpers below work on units and a length: the core's own text is no TBString, and a
// TBString measures itself on every GetLength.

// The last space among the first count units, -1 when none.
i32 LastSpaceBefore(char16_t const* units, i32 length, i32 count)
{
    // A count beyond the text is cut to its length; zero or less finds nothing.
    count = std::min(count, length);
    for (i32 i = count - 1; i >= 0; i--)
        if (units[i] == u' ')
            return i;
    return -1;
}

// A negative start searches from 0, and one at or past the end gives -1.
i32 FindUnit(char16_t const* units, i32 length, char16_t unit, i32 start)
{
    for (i32 i = std::max(start, 0); i < length; i++)
        if (units[i] == unit)
            return i;
    return -1;
}

// A hard break is two units, "\n" and U+200B. Only the index between them counts as inside, so
// neither end of the text ever does.
bool BreakAt(char16_t const* units, i32 length, i32 index)
{
    if (index <= 0 || index >= length)
        return false;
    return units[index - 1] == u'\n' && units[index] == kZeroWidthSpace;
}

// Whether the index lies inside what a reader sees as one character: a pair's halves, a letter
// and its marks, a flag's two regional indicators ...
bool InsideAt(char16_t const* units, i32 length, i32 index)
{
    return index > 0 && index < length && !TBTextCluster::StartsAt(units, index, length);
}

i32 StepBackIn(char16_t const* units, i32 length, i32 index)
{
    return TBTextCluster::Previous(units, std::min(index, length), length);
}

i32 StepForwardIn(char16_t const* units, i32 length, i32 index)
{
    return TBTextCluster::Next(units, std::max(index, 0), length);
}

// The core's text after a change that its owner has yet to apply, unit by unit.
class Changed
{
public:
    // Keeps pointers into the units and into the change's inserted string, so both must stay
    // unmodified while this object is in use.
    Changed(char16_t const* units, i32 length, TBUIPEditCore::Change const& change)
        : m_units(units), m_start(change.start), m_inserted(change.inserted.GetChars()),
          m_count(change.inserted.GetLength()), m_removed(change.removed),
          m_length(length - change.removed + m_count)
    {
    }
    i32 GetLength() const { return m_length; }
    char16_t operator()(i32 index) const
    {
        if (index < m_start)
            return m_units[index];
        if (index < m_start + m_count)
            return m_inserted[index - m_start];
        // Past the insertion, the index is mapped back to the old text. With 3 units removed at 2
        // and 1 inserted, index 3 reads old unit 3 - 1 + 3 = 5, the first after the removed ones.
        return m_units[index - m_count + m_removed];
    }

private:
    char16_t const* m_units;
    i32 m_start;
    char16_t const* m_inserted;
    i32 m_count;
    i32 m_removed;
    i32 m_length;
};

// A one-line field's text of a pasted one: typing gives no line break, so each becomes a space,
// whatever its form ("\r\n", the multi-line edit's "\n" and U+200B, a lone "\n" or "\r", U+2028,
// U+2029).
TBString OneLine(TBString const& text)
{
    char16_t const* units = text.GetChars();
    i32 const length = text.GetLength();
    TBString out;
    // Each unit read writes at most one, so the input's length is enough room.
    char16_t* to = out.GetBuffer(length);
    i32 count = 0;
    for (i32 i = 0; i < length; i++)
    {
        char16_t const c = units[i];
        if (c != u'\n' && c != u'\r' && c != kLineSeparator && c != kParagraphSeparator)
        {
            to[count++] = c;
            continue;
        }
        to[count++] = u' ';
        // The second unit of a two-unit break is skipped, so "a\r\nb" gives "a b" with one space;
        // "\n\r" is two breaks and gives two.
        if (i + 1 < length &&
            ((c == u'\r' && units[i + 1] == u'\n') || (c == u'\n' && units[i + 1] == kZeroWidthSpace)))
            i++;
    }
    return TBString(to, count);
}

// A space that carries marks (or follows a prepended one) is one character with them: a word's
// ends are taken to whole characters, backwards on the left and forwards on the right.
i32 WholeBefore(char16_t const* units, i32 length, i32 index)
{
    return InsideAt(units, length, index) ? StepBackIn(units, length, index) : index;
}

i32 WholeAfter(char16_t const* units, i32 length, i32 index)
{
    return InsideAt(units, length, index) ? StepForwardIn(units, length, index) : index;
}

i32 WordLeftIn(char16_t const* units, i32 length, i32 caret)
{
    // Searching only caret - 1 units passes over a space right before the caret. In "ab cd", caret
    // 5 goes to 3, and caret 3 goes on to 0 instead of staying.
    return caret >= 1 ? WholeBefore(units, length, LastSpaceBefore(units, length, caret - 1) + 1) : caret;
}

i32 WordRightIn(char16_t const* units, i32 length, i32 caret)
{
    if (caret >= length)
        return caret;
    // Starting one past the caret leaves a space the caret stands at. In "ab cd", caret 0 goes to
    // 2, before the space, and caret 2 goes to the end, 5.
    i32 const space = FindUnit(units, length, u' ', caret + 1);
    return space >= 0 ? WholeAfter(units, length, space) : length;
}
} // namespace

TBUIPEditCore::TBUIPEditCore()
    : m_textStale(false), m_caret(0), m_anchor(-1), m_password(false), m_hardBreaks(false)
{
}

// The units are the real text; this string is a copy rebuilt on the first request after Apply. The
// returned reference shows later edits, so a caller that needs the old text must copy it.
TBString const& TBUIPEditCore::GetText() const
{
    if (m_textStale)
    {
        m_text = TBString(GetUnits(), GetLength());
        m_textStale = false;
    }
    return m_text;
}

void TBUIPEditCore::SetText(TBString const& text)
{
    i32 const length = text.GetLength();
    m_units.RemoveAll();
    m_units.Reserve(length);
    // Element 0 exists only when there is at least one unit, so an empty text skips the copy.
    if (length > 0)
    {
        m_units.AddSet(length);
        memcpy(&m_units[0], text.GetChars(), size_t(length) * sizeof(char16_t));
    }
    m_text = text;
    m_textStale = false;
    // Remembered starts belong to the old text. The caret and anchor stay as they are; Key,
    // Insert, Copy, Cut and Paste clip them before use.
    m_knownStarts[0] = m_knownStarts[1] = -1;
}

void TBUIPEditCore::Apply(Change const& change)
{
    i32 const length = GetLength();
    // Out-of-range values are clamped: on 10 units, a start of 12 becomes 10 and nothing is left
    // to remove, so the insertion is appended.
    i32 const start = std::max(0, std::min(change.start, length));
    i32 const removed = std::max(0, std::min(change.removed, length - start));
    i32 const inserted = change.inserted.GetLength();
    if (removed == 0 && inserted == 0)
        return;
    m_knownStarts[0] = m_knownStarts[1] = -1;
    i32 const tail = length - start - removed;
    // Room is made before the tail moves. Replacing 1 unit at 2 by 3 in a text of 5 grows the list
    // to 7, then moves the 2 tail units from 3 to 5.
    if (inserted > removed)
        m_units.AddSet(inserted - removed);
    // Taken after AddSet, which may move the storage. Something was removed or inserted, so
    // element 0 exists.
    char16_t* const units = &m_units[0];
    // The old and new places of the tail can overlap, which memcpy does not allow.
    memmove(units + start + inserted, units + start + removed, size_t(tail) * sizeof(char16_t));
    if (inserted > 0)
        memcpy(units + start, change.inserted.GetChars(), size_t(inserted) * sizeof(char16_t));
    // When the text shrinks, the surplus units are at the end by now and are dropped there.
    for (i32 i = inserted; i < removed; i++)
        m_units.RemoveLast();
    // The old string goes at once: a long text is not held twice.
    m_text = TBString();
    m_textStale = true;
}

// Different lengths settle it without reading; equal lengths are compared unit by unit, so
// replacing "a" by "a" is no change. The change must lie within the text, as it is not clamped
// here.
bool TBUIPEditCore::Changes(Change const& change) const
{
    i32 const inserted = change.inserted.GetLength();
    if (change.removed != inserted)
        return true;
    return inserted > 0 && memcmp(GetUnits() + change.start, change.inserted.GetChars(),
                                  size_t(inserted) * sizeof(char16_t)) != 0;
}

// Builds the text as it will be after the change and leaves the core untouched, so an owner can
// look at the result before calling Apply. The change must lie within the text here too.
TBString TBUIPEditCore::Applied(Change const& change) const
{
    if (!Changes(change))
        return GetText();
    char16_t const* units = GetUnits();
    i32 const length = GetLength();
    i32 const inserted = change.inserted.GetLength();
    i32 const rest = length - change.start - change.removed;
    i32 const total = change.start + inserted + rest;
    TBString out;
    // Deleting everything leaves no units to copy, so the empty string is returned without asking
    // for a buffer.
    if (total <= 0)
        return out;
    char16_t* text = out.GetBuffer(total);
    memcpy(text, units, size_t(change.start) * sizeof(char16_t));
    memcpy(text + change.start, change.inserted.GetChars(), size_t(inserted) * sizeof(char16_t));
    memcpy(text + change.start + inserted, units + change.start + change.removed,
           size_t(rest) * sizeof(char16_t));
    return out;
}

bool TBUIPEditCore::InsideBreak(TBString const& text, i32 index)
{
    return BreakAt(text.GetChars(), text.GetLength(), index);
}

i32 TBUIPEditCore::Back(i32 index) const
{
    char16_t const* units = GetUnits();
    i32 const length = GetLength();
    // The caret stands on a start: a step reads one character, not the run of flags behind it.
    i32 const to = TBTextCluster::PreviousFromStart(units, std::min(index, length), length);
    _KnownStart(to);
    // The caret never rests inside a break. With one at units 1 and 2, a step back from 3 that
    // finds 2 goes on to 1.
    return m_hardBreaks && BreakAt(units, length, to) ? to - 1 : to;
}

i32 TBUIPEditCore::Forward(i32 index) const
{
    char16_t const* units = GetUnits();
    i32 const length = GetLength();
    i32 const to = TBTextCluster::NextFromStart(units, std::max(index, 0), length);
    _KnownStart(to);
    // The mirror of Back: a step from 1 that finds 2, inside the break, goes on to 3, so one key
    // crosses both units.
    return m_hardBreaks && BreakAt(units, length, to) ? to + 1 : to;
}

// Brings any index to a place where the caret may stand: into the text, back to the start of its
// character, then forward over a break it would split.
i32 TBUIPEditCore::Clipped(i32 index) const
{
    char16_t const* units = GetUnits();
    i32 const length = GetLength();
    index = std::max(0, std::min(index, length));
    // The remembered starts are asked first, as testing a boundary afresh may mean reading back
    // through a long run.
    if (!_IsKnownStart(index) && InsideAt(units, length, index))
        index = TBTextCluster::Previous(units, index, length);
    _KnownStart(index);
    if (m_hardBreaks && BreakAt(units, length, index))
        index++;
    return index;
}

// Two starts are remembered, the newer in slot 1, enough for a caret and an anchor. A hit on the
// older one swaps them, so the next new start replaces the one not used lately.
bool TBUIPEditCore::_IsKnownStart(i32 index) const
{
    if (index == m_knownStarts[1])
        return true;
    if (index != m_knownStarts[0])
        return false;
    std::swap(m_knownStarts[0], m_knownStarts[1]);
    return true;
}

void TBUIPEditCore::_KnownStart(i32 index) const
{
    // Storing the newest again would push out the other start and leave two equal entries.
    if (index == m_knownStarts[1])
        return;
    m_knownStarts[0] = m_knownStarts[1];
    m_knownStarts[1] = index;
}

i32 TBUIPEditCore::WordLeft(i32 caret) const
{
    return WordLeftIn(GetUnits(), GetLength(), caret);
}

i32 TBUIPEditCore::WordRight(i32 caret) const
{
    return WordRightIn(GetUnits(), GetLength(), caret);
}

i32 TBUIPEditCore::Find(char16_t unit, i32 start) const
{
    return FindUnit(GetUnits(), GetLength(), unit, start);
}

i32 TBUIPEditCore::WordLeft(TBString const& text, i32 caret)
{
    return WordLeftIn(text.GetChars(), text.GetLength(), caret);
}

i32 TBUIPEditCore::WordRight(TBString const& text, i32 caret)
{
    return WordRightIn(text.GetChars(), text.GetLength(), caret);
}

bool TBUIPEditCore::InsideCharacter(TBString const& text, i32 index)
{
    return InsideAt(text.GetChars(), text.GetLength(), index);
}

i32 TBUIPEditCore::StepBack(TBString const& text, i32 index)
{
    return StepBackIn(text.GetChars(), text.GetLength(), index);
}

i32 TBUIPEditCore::StepForward(TBString const& text, i32 index)
{
    return StepForwardIn(text.GetChars(), text.GetLength(), index);
}

// Tells typed text from key names: one unit that is no surrogate half, or one complete pair. An
// empty string, a lone half and a name such as "Ctrl+A" all fail.
bool TBUIPEditCore::IsCharacter(TBString const& key)
{
    i32 const length = key.GetLength();
    char16_t const* units = key.GetChars();
    if (length == 1)
        return !IsHigh(units[0]) && !IsLow(units[0]);
    return length == 2 && IsHigh(units[0]) && IsLow(units[1]);
}

void TBUIPEditCore::_Clip()
{
    m_caret = Clipped(m_caret);
    // A negative anchor means there is no selection; it is brought to -1, not clamped to 0, which
    // would select from the start.
    if (m_anchor >= 0)
        m_anchor = Clipped(m_anchor);
    else
        m_anchor = -1;
}

void TBUIPEditCore::SetCaret(i32 caret)
{
    // The anchor stays, so with one set this extends or shrinks the selection.
    m_caret = caret;
    _Clip();
}

void TBUIPEditCore::SetAnchor(i32 anchor)
{
    m_anchor = anchor;
    _Clip();
}

void TBUIPEditCore::Select(i32 anchor, i32 caret)
{
    m_anchor = anchor;
    m_caret = caret;
    _Clip();
}

void TBUIPEditCore::SelectAll(bool selectEmpty)
{
    // An empty text gets an anchor only on request. Neither end needs clipping, since 0 and the
    // length cannot split a character.
    m_anchor = GetLength() == 0 && !selectEmpty ? -1 : 0;
    m_caret = GetLength();
}

i32 TBUIPEditCore::GetSelectionStart() const
{
    // Zero is also the answer without an anchor, so it is a position only when there is a
    // selection.
    if (m_anchor < 0)
        return 0;
    return std::min(m_anchor, m_caret);
}

i32 TBUIPEditCore::GetSelectionLength() const
{
    if (m_anchor < 0)
        return 0;
    return m_anchor > m_caret ? m_anchor - m_caret : m_caret - m_anchor;
}

TBString TBUIPEditCore::GetSelectedText() const
{
    i32 const length = GetLength();
    // The text may have been replaced since the selection was made, so the range is cut to what
    // exists now.
    i32 const start = std::max(0, std::min(GetSelectionStart(), length));
    i32 const count = std::min(GetSelectionLength(), length - start);
    return count > 0 ? TBString(GetUnits() + start, count) : TBString();
}

TBString TBUIPEditCore::GetShownText() const
{
    if (!m_password)
        return GetText();
    i32 const count = std::min(GetLength(), kMaxStars);
    TBString stars;
    for (i32 i = 0; i < count; i++)
        stars += u"*";
    return stars;
}

// Describes the removal and collapses the caret to its start; the units stay until the owner
// applies the change. The range must be read before the anchor is cleared.
void TBUIPEditCore::_DeleteSelection(Change& change)
{
    i32 const start = GetSelectionStart();
    change.start = start;
    change.removed = GetSelectionLength();
    change.inserted = TBString();
    m_caret = start;
    m_anchor = -1;
}

// Shift with a movement key extends the selection there is; only without one does the caret's
// place become the anchor.
void TBUIPEditCore::_StartSelection()
{
    if (!HasSelection())
        m_anchor = m_caret;
}

// Handles one key against the current text. Ctrl+C gives KeyDone, and Ctrl+X and Ctrl+V give what
// Cut and Paste return. Every other key, an unknown one included, gives KeyRow, and its change is
// empty when only the caret moved.
TBUIPEditCore::KeyResult TBUIPEditCore::Key(TBString const& key, Change& change)
{
    _Clip();
    change = Change();
    i32 const length = GetLength();
    if (IsCharacter(key))
        Insert(key, change);
    else if (key == TBWUIKeyboard::kKeyBackspace)
    {
        if (HasSelection())
            _DeleteSelection(change);
        else if (m_caret >= 1)
        {
            // Removes what one step back covers, a whole character or break: from caret 5 with
            // Back giving 3, the change starts at 3 and removes 2.
            i32 const to = Back(m_caret);
            change.start = to;
            change.removed = m_caret - to;
            m_caret = to;
            // An empty selection's anchor would span what the deletion joins.
            m_anchor = -1;
        }
    }
    else if (key == TBWUIKeyboard::kKeyDelete || key == u"Shift+Backspace")
    {
        if (HasSelection())
            _DeleteSelection(change);
        else if (m_caret < length)
        {
            // The caret stays and the character after it goes, so only the removed range is worked
            // out.
            change.start = m_caret;
            change.removed = Forward(m_caret) - m_caret;
            m_anchor = -1;
        }
    }
    else if (key == TBWUIKeyboard::kKeyHome)
    {
        m_anchor = -1;
        m_caret = 0;
    }
    else if (key == TBWUIKeyboard::kKeyEnd)
    {
        m_anchor = -1;
        m_caret = length;
    }
    else if (key == u"Shift+Home")
    {
        _StartSelection();
        m_caret = 0;
    }
    else if (key == u"Shift+End")
    {
        _StartSelection();
        m_caret = length;
    }
    else if (key == TBWUIKeyboard::kKeyLeft)
    {
        m_anchor = -1;
        // The step is taken from the caret, not from the edge of the dropped selection: with
        // anchor 2 and caret 6, a step of one unit gives 5.
        m_caret = Back(m_caret);
    }
    else if (key == TBWUIKeyboard::kKeyRight)
    {
        m_anchor = -1;
        m_caret = Forward(m_caret);
    }
    else if (key == u"Shift+Left")
    {
        _StartSelection();
        m_caret = Back(m_caret);
    }
    else if (key == u"Shift+Right")
    {
        _StartSelection();
        m_caret = Forward(m_caret);
    }
    else if (key == u"Ctrl+Left")
    {
        m_anchor = -1;
        m_caret = WordLeft(m_caret);
    }
    else if (key == u"Ctrl+Right")
    {
        m_anchor = -1;
        m_caret = WordRight(m_caret);
    }
    else if (key == u"Ctrl+A")
    {
        if (length > 0)
        {
            m_anchor = 0;
            m_caret = length;
        }
    }
    else if (key == u"Ctrl+C")
    {
        Copy();
        return KeyDone;
    }
    else if (key == u"Ctrl+X")
        return Cut(change);
    else if (key == u"Ctrl+V")
        return Paste(change);
    _Fit(change);
    return KeyRow;
}

void TBUIPEditCore::Insert(TBString const& units, Change& change)
{
    _Clip();
    change = Change();
    change.start = m_caret;
    if (HasSelection())
        _DeleteSelection(change);
    // Must follow _DeleteSelection, which empties the inserted text and puts the caret at the
    // start. Typing "x" over units 2 to 5 gives start 2, removed 3 and caret 3.
    change.inserted = units;
    m_caret += units.GetLength();
    m_anchor = -1;
    _Fit(change);
}

void TBUIPEditCore::_Fit(Change const& change)
{
    // An insertion before a mark (or half a flag) and a deletion that brings two pieces together
    // (the halves of a flag, jamo, a letter and a mark) leave the caret inside the character they
    // make: it goes after it, where the next letter typed belongs. The anchor goes to the start
    // of the character it lies in.
    Changed const text(GetUnits(), GetLength(), change);
    i32 const length = text.GetLength();
    m_caret = std::max(0, std::min(m_caret, length));
    // Without a change, an index a step or a clip just found to begin a character is not asked
    // again (asking afresh reads a run of flags back to its first at every key).
    bool const unchanged = change.removed == 0 && change.inserted.IsEmpty();
    // For example, "x" typed at 0 before a combining accent puts the caret at 1, between the
    // letter and its mark; it goes on to 2.
    if (m_caret > 0 && m_caret < length && !(unchanged && _IsKnownStart(m_caret)) &&
        !TBTextCluster::StartsAt(text, m_caret, length))
        m_caret = TBTextCluster::Next(text, m_caret, length);
    // A deletion between "\n" and U+200B makes a break of them.
    if (m_hardBreaks && m_caret > 0 && m_caret < length && text(m_caret - 1) == u'\n' &&
        text(m_caret) == kZeroWidthSpace)
        m_caret++;
    if (m_anchor < 0)
        return;
    m_anchor = std::min(m_anchor, length);
    if (m_anchor > 0 && m_anchor < length && !(unchanged && _IsKnownStart(m_anchor)) &&
        !TBTextCluster::StartsAt(text, m_anchor, length))
        m_anchor = TBTextCluster::Previous(text, m_anchor, length);
    if (m_hardBreaks && m_anchor > 0 && m_anchor < length && text(m_anchor - 1) == u'\n' &&
        text(m_anchor) == kZeroWidthSpace)
        m_anchor++;
}

void TBUIPEditCore::Copy()
{
    // A password's text does not reach the clipboard; Cut has the same test.
    if (m_password)
        return;
    // Without a selection, the whole text is copied.
    _Clip();
    (void)TBWUIShell::SetClipboard(HasSelection() ? GetSelectedText() : GetText());
}

TBUIPEditCore::KeyResult TBUIPEditCore::Cut(Change& change)
{
    change = Change();
    if (m_password)
        return KeyDone;
    _Clip();
    if (HasSelection())
    {
        // The removal is recorded only once the clipboard has the text, so a failure loses nothing
        // and the change stays empty.
        if (TBWUIShell::SetClipboard(GetSelectedText()) != 0)
            return KeyDone;
        _DeleteSelection(change);
    }
    else
    {
        if (TBWUIShell::SetClipboard(GetText()) != 0)
            return KeyDone;
        // Cutting without a selection takes the whole text. Only the count is set, so this relies
        // on a fresh Change starting at 0.
        change.removed = GetLength();
        m_caret = 0;
        m_anchor = -1;
    }
    _Fit(change);
    return KeyApply;
}

TBUIPEditCore::KeyResult TBUIPEditCore::Paste(Change& change)
{
    _Clip();
    change = Change();
    TBString clip;
    // Tested before the selection is dropped: a failed read or an empty clipboard leaves text and
    // selection as they were.
    if (TBWUIShell::GetClipboard(clip) != 0 || clip.IsEmpty())
        return KeyDone;
    // Done before the caret is advanced, since a two-unit break becomes one space and the length
    // may shrink.
    if (!m_hardBreaks)
        clip = OneLine(clip);
    change.start = m_caret;
    if (HasSelection())
        _DeleteSelection(change);
    change.inserted = clip;
    m_caret += clip.GetLength();
    _Fit(change);
    return KeyApply;
}

// Selects the word at the index together with the space after it. In "ab cd ef", index 4 gives
// anchor 3 and caret 6; index 2, on a space, gives 0 and 3, the word before it.
void TBUIPEditCore::SelectWord(i32 index)
{
    char16_t const* units = GetUnits();
    i32 const length = GetLength();
    index = std::max(0, std::min(index, length));
    m_caret = index;
    m_anchor = index < 1 ? 0 : LastSpaceBefore(units, length, index) + 1;
    i32 const space = FindUnit(units, length, u' ', index);
    m_caret = space >= 0 ? space + 1 : length;
    // A space may share a character with marks, so both ends move outwards to whole characters.
    m_anchor = WholeBefore(units, length, m_anchor);
    m_caret = WholeAfter(units, length, m_caret);
}

// Finds the last character start at or left of x, not the nearest one: with positions 0, 8 and 16,
// x = 15 gives 1. An x left of the first position gives 0. Boundaries come from the real units
// even when stars are shown.
i32 TBUIPEditCore::IndexAt(TBTList<float> const& xs, float x) const
{
    i32 const textLength = GetLength();
    char16_t const* units = GetUnits();
    i32 const length = std::min(textLength, xs.GetCount() - 1);
    for (i32 i = length; i >= 0; i--)
    {
        if (xs[i] <= x && !InsideAt(units, textLength, i))
            return i;
    }
    return 0;
}

// Returns one x for each index of the shown text, end included, so there are length + 1 entries
// and at least one. The reference is to a cache that the next call with another text or font
// refills.
TBTList<float> const& TBUIPEditCore::GetCaretXs(TBUIFont const& font)
{
    TBString const shown = GetShownText();
    // The count test makes the first call measure even for an empty text, which would otherwise
    // match the empty cached string.
    if (m_caretXs.GetCount() == shown.GetLength() + 1 && shown == m_measuredText && font == m_measuredFont)
        return m_caretXs;
    m_measuredText = shown;
    m_measuredFont = font;
    m_caretXs.RemoveAll();
    TBTList<TBPoint2> points;
    if (!shown.IsEmpty() &&
        TBFreetype::GetInstance().GetCaretPositions(shown, font, TBRect(0.0f, 0.0f, kLayoutBox, kLayoutBox),
                                                    kAlignLeftCentred, false, points) == 0 &&
        points.GetCount() == shown.GetLength() + 1)
    {
        // Positions are rounded down to whole pixels.
        for (i32 i = 0; i < points.GetCount(); i++)
            m_caretXs.Add(std::floor(points[i].x));
        return m_caretXs;
    }
    // An empty text or a failed measurement still gets length + 1 entries, all zero, so callers
    // can index without a check.
    for (i32 i = 0, length = shown.GetLength(); i <= length; i++)
        m_caretXs.Add(0.0f);
    return m_caretXs;
}

// The scroll is the text x shown at the left edge of the view, and it changes no more than the
// caret needs when the text is too long to fit. The steps run in order: caret left of the view,
// text that fits, caret right of the view.
void TBUIPEditCore::UpdateScroll(float& scroll, float available, int alignment, TBUIFont const& font)
{
    TBTList<float> const& xs = GetCaretXs(font);
    i32 const last = xs.GetCount() - 1;
    float const caretX = xs[std::max(0, std::min(m_caret, last))];
    float const endX = xs[last];
    if (scroll > caretX)
        scroll = caretX;
    // Text that fits is aligned by the scroll, which goes negative to push it right: with 100
    // available and the text ending at 60, alignment 1 gives -40 and centring gives -20.
    if (available > endX)
    {
        if (alignment == 0)
            scroll = 0.0f;
        else if (alignment == 1)
            scroll = endX - available;
        else
            scroll = (endX - available) * 0.5f;
    }
    // Brings the caret to the right edge: caret 250, scroll 100 and 120 available give scroll 130.
    if (caretX - scroll > available)
        scroll = caretX - available;
}

void TBUIPEditCore::DrawShownText(TBUIPainter& painter, TBRect const& textRect, float clipRight,
                                  TBUIFont const& font, TBUIColor const& color, TBUIColor const* outline)
{
    TBString const shown = GetShownText();
    TBTList<float> const& xs = GetCaretXs(font);
    // Only the glyphs in view: a long text costs one layout per change, not one per paint.
    float const viewLeft = -textRect.left;
    // The view runs from 0 to clipRight, and both ends are converted to text positions: a left of
    // -30 and a clipRight of 100 show the text from 30 to 130.
    float const viewRight = clipRight - textRect.left;
    i32 first = 0;
    i32 last = shown.GetLength();
    // Both loops stop while one unit is left, so a text wholly out of view does not turn the range
    // around.
    while (first + 1 < last && xs[first + 1] <= viewLeft)
        first++;
    while (last - 1 > first && xs[last - 1] >= viewRight)
        last--;
    // Whole characters: a mark is placed on its letter, a pair drawn from both halves.
    first = InsideCharacter(shown, first)
                ? TBTextCluster::Previous(shown.GetChars(), first, shown.GetLength())
                : first;
    last =
        InsideCharacter(shown, last) ? TBTextCluster::Next(shown.GetChars(), last, shown.GetLength()) : last;
    TBString const visible = first == 0 && last == shown.GetLength() ? shown : shown.Mid(first, last - first);
    // The part starts at its own measured x and so lands where it would stand in the full text.
    TBRect const rect(textRect.left + xs[first], textRect.top, textRect.right, textRect.bottom);
    // The outline goes first so that the text covers its inner side.
    if (outline)
    {
        painter.SetColor(*outline);
        painter.DrawTextOutline(visible, rect, kAlignLeftCentred);
    }
    painter.SetColor(color);
    (void)painter.DrawText(visible, rect, kAlignLeftCentred, 0);
}

TBUIPEditCore::ContextMenu::ContextMenu(bool cutAndCopy) : m_menu(new TBWUIMenu)
{
    struct Entry
    {
        char16_t const* key;
        char16_t const* text;
    };
    static Entry const entries[4] = {{u"Menu/Cut", u"Cut"},
                                     {u"Menu/Copy", u"Copy"},
                                     {u"Menu/Paste", u"Paste"},
                                     {u"Menu/SelectAll", u"Select All"}};
    for (i32 i = 0; i < 4; i++)
    {
        TBString key = entries[i].key;
        m_items[i] = new TBWUIMenuItemButton(R<TBWUIMenu>(m_menu.Get()),
                                             TBStringNLS(u"TBUIPEdit", key, entries[i].text));
    }
    // Cut and copy are disabled, not left out, so each item keeps the index ChoiceOf relies on.
    if (!cutAndCopy)
    {
        m_items[0]->SetEnabled(false);
        m_items[1]->SetEnabled(false);
    }
}

TBUIPEditCore::ContextMenu::~ContextMenu()
{
}

TBWUIMenu* TBUIPEditCore::ContextMenu::GetMenu() const
{
    return m_menu.Get();
}

TBWUIMenuItem* TBUIPEditCore::ContextMenu::GetItem(i32 index) const
{
    return m_items[index];
}

// Shows the menu at the point and returns what was chosen. The target lives only for this call and
// keeps a reference to the clicked item.
TBUIPEditCore::MenuChoice TBUIPEditCore::ContextMenu::Run(TBWUIWidget& owner, TBPoint2 const& point)
{
    // Records the item the user chose; the menu fires while it is still open.
    class MenuTarget : public TBObject
    {
        TB_CLASS_NAMED(MenuTarget, TBObject,
                       u"TBUIPEditCore::ContextMenu::Run(TBWUIWidget&, TBPoint2 const&)::MenuTarget")
    public:
        void OnItem(R<TBObject> const& source, TBEvent const&, R<TBObject> const&) { chosen = source; }
        R<TBObject> chosen;
    };
    TBObjectDeleteHandler<MenuTarget> target(new MenuTarget);
    for (i32 i = 0; i < 4; i++)
        m_items[i]->Connect(R<TBObject>(target.Get()), TBWUIMenuItemButton::GetClickEvent(),
                            &MenuTarget::OnItem, R<TBObject>());
    (void)m_menu->Popup(R<TBWUIWidget>(&owner), TBVector2(point.x, point.y));
    // The choice is read straight after Popup, so Popup must not return before the menu is done.
    // If no item fired, the reference is null and the result is MenuNone.
    return ChoiceOf(target->chosen);
}

// The index is added to MenuCut, so the enumerators must be consecutive and in the order of the
// constructor's table: item 2 gives MenuCut + 2, paste.
TBUIPEditCore::MenuChoice TBUIPEditCore::ContextMenu::ChoiceOf(R<TBObject> const& item) const
{
    // By the object: a text or an identifier could repeat.
    for (i32 i = 0; i < 4; i++)
        if (!!item && item.Get() == m_items[i])
            return MenuChoice(MenuCut + i);
    return MenuNone;
}

// Paints the field's background and frame and returns the colours and border flag for the text
// that the caller draws on top. A style image replaces both the fill and the drawn frame.
TBUIPEditCore::Look TBUIPEditCore::PaintField(TBUIPainter& painter, TBWUIWidget& widget,
                                              TBString const& styleClass, TBRect const& whole, bool enabled,
                                              bool active, bool highlighted)
{
    Look look;
    look.background = widget.GetStyleColor(styleClass + StyleKeys::kBackgroundClass, StyleKeys::kColor);
    look.text = widget.GetStyleColor(styleClass + StyleKeys::kTextClass, StyleKeys::kColor);
    look.border = widget.GetStyleValue(styleClass, StyleKeys::kBorder) != u"false";
    TBUIColor borderColor = widget.GetStyleColor(styleClass, StyleKeys::kBorderColor);
    if (!enabled)
    {
        TBUIColor const disabled =
            widget.GetStyleColor(styleClass + StyleKeys::kBackgroundDisabledClass, StyleKeys::kColor);
        // A disabled colour with alpha 0 counts as not given, and one is blended from the normal
        // colours. The text colour must still be the enabled one here.
        look.background = disabled.GetAlpha() == 0 ? look.background.Interpolate(look.text, 0.25f) : disabled;
        TBUIColor const disabledBorder =
            widget.GetStyleColor(styleClass + StyleKeys::kBorderDisabledClass, StyleKeys::kColor);
        if (disabledBorder.GetAlpha() != 0)
            borderColor = disabledBorder;
    }

    // A highlight shows only on an enabled field, while an active one takes the highlight shape
    // either way.
    R<TBUIImage> const image = TBUIPImage::GetCachedImage(widget.GetStyleURL(
        styleClass, active || (highlighted && enabled) ? StyleKeys::kShapeHighlight : StyleKeys::kShape));
    TBVector2 const imageSize = !!image ? image->GetSize() : TBVector2();
    if (imageSize.x > 0.0f && imageSize.y > 0.0f)
    {
        TBRect const stretch = widget.GetStyleRect(styleClass, StyleKeys::kStretch);
        // The outer strips keep their size and only the middle has weight: an image 32 wide with
        // sides of 10 has columns of 10, 12 and 10. If left exceeds right or top exceeds bottom,
        // the whole image is drawn over the field instead.
        if (stretch.left <= stretch.right && stretch.top <= stretch.bottom)
        {
            TBUIPainter::Stretch const columns[3] = {{stretch.left, 0.0f},
                                                     {imageSize.x - stretch.left - stretch.right, 1.0f},
                                                     {stretch.right, 0.0f}};
            TBUIPainter::Stretch const rows[3] = {{stretch.top, 0.0f},
                                                  {imageSize.y - stretch.top - stretch.bottom, 1.0f},
                                                  {stretch.bottom, 0.0f}};
            painter.DrawImageStretched(image, whole, columns, 3, rows, 3);
        }
        else
            painter.DrawImage(image, TBRect(0.0f, 0.0f, imageSize.x, imageSize.y), whole, 1,
                              TBUIColor(kOpaqueWhite));
    }
    else
    {
        // A field without a border gets no fill, so what lies behind it shows through.
        if (look.border)
        {
            painter.SetColor(look.background);
            painter.FillRect(whole);
        }
        // The outline runs on the last pixels inside the field.
        TBRect const frame(0.0f, 0.0f, whole.right - 1.0f, whole.bottom - 1.0f);
        // An active field is framed even when its style turns the border off.
        if (active)
        {
            painter.SetColor(widget.GetStyleColor(styleClass, StyleKeys::kBorderHighlightColor));
            painter.DrawRect(frame);
        }
        else if (look.border)
        {
            painter.SetColor(borderColor);
            painter.DrawRect(frame);
        }
    }
    if (!enabled)
    {
        TBUIColor const disabledText =
            widget.GetStyleColor(styleClass + StyleKeys::kTextDisabledClass, StyleKeys::kColor);
        // Comes after the background was settled, so the blended text colour is based on the
        // disabled background, not the normal one.
        look.text =
            disabledText.GetAlpha() == 0 ? look.background.Interpolate(look.text, 0.75f) : disabledText;
    }
    return look;
}
