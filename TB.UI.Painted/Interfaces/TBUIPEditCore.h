// The editing model of the painted entries: a UTF-16 text, the caret and the selection anchor
// (-1: none), the key table, the clipboard keys and the word and point lookups. A surrogate pair
// is one character: no step, deletion or point lookup stops inside one. A key produces a change
// (units replaced at one place) that the owner applies when it stores the text, so that a long
// text is never copied or measured whole for a key. The edits and the floating editor's entry
// share it; they own painting, focus and events.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBRect.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBUIColor.h"
#include "TBUIFont.h"
#include "TBUIPControl.h"

class TBUIPainter;
class TBWUIWidget;
class TBWUIMenu;
class TBWUIMenuItem;

class TBUIPEditCore
{
public:
    // What the owner does after a key: caret and anchor are already moved; the change is the
    // owner's to apply (its listeners may delete it, so the core has finished by then).
    enum KeyResult : int
    {
        KeyRow = 0,   // a row of the table (also "any other name"): redraw, then apply the change
        KeyApply = 1, // Cut or Paste changed something: apply the change
        KeyDone = 2,  // nothing to apply (Copy, or a cut or paste that changed nothing)
    };

    // The removed units from start on replaced by the inserted ones; nothing removed and
    // nothing inserted for a key that only moves.
    struct Change
    {
        i32 start = 0;
        i32 removed = 0;
        TBString inserted;
    };

    TBUIPEditCore();

    // Made from the units when asked for after a change.
    TBString const& GetText() const;
    i32 GetLength() const { return m_units.GetCount(); }
    // The units of the text (GetLength of them, no terminator), valid until the next change.
    char16_t const* GetUnits() const { return m_units.GetCount() > 0 ? &m_units[0] : u""; }
    // The text as it is; caret and anchor stay (they are clipped when next used).
    void SetText(TBString const& text);
    // Stores a change of a key; caret and anchor stay.
    void Apply(Change const& change);
    // False when the change leaves the text as it is.
    bool Changes(Change const& change) const;
    // The text after the change, for the owners that store whole texts.
    TBString Applied(Change const& change) const;
    i32 GetCaret() const { return m_caret; }
    i32 GetAnchor() const { return m_anchor; }
    // Clipped into the text, never inside a character as a reader sees it (a pair, a letter and
    // its marks, a flag ...): moved to its start.
    void SetCaret(i32 caret);
    void SetAnchor(i32 anchor);
    void Select(i32 anchor, i32 caret);
    // Anchor 0 and caret at the end; with selectEmpty false an empty text gets anchor -1.
    void SelectAll(bool selectEmpty);
    bool IsPassword() const { return m_password; }
    void SetPassword(bool password) { m_password = password; }
    // The multi-line edit's hard line break, "\n" followed by U+200B, stepped, deleted and
    // clipped as one character (a caret between the two goes after the break).
    void SetHardBreaks(bool hardBreaks) { m_hardBreaks = hardBreaks; }

    // min(anchor, caret) and |anchor - caret|; 0 and 0 without an anchor.
    i32 GetSelectionStart() const;
    i32 GetSelectionLength() const;
    bool HasSelection() const { return GetSelectionLength() > 0; }
    TBString GetSelectedText() const;
    // The text, or one "*" per unit in password mode (at most 1023).
    TBString GetShownText() const;

    // The key table; change is what to apply. key is a toolkit key name after the owner's own
    // replacements ("Space" and the number modes' ".").
    KeyResult Key(TBString const& key, Change& change);
    // Typing: the units replace the selection or go in at the caret, the caret after them.
    void Insert(TBString const& units, Change& change);
    // Clipboard operations of the process (TBWUIShell); nothing in password mode but Paste. Cut
    // removes only what the clipboard took; Paste changes nothing, the selection included, when
    // the clipboard cannot be read or is empty. Without hard breaks (a one-line field) every
    // pasted line break becomes a space.
    void Copy();
    KeyResult Cut(Change& change);
    KeyResult Paste(Change& change);

    // The word under an index with its trailing space: anchor at the word's start, caret after
    // the first space at or after the index (or the end).
    void SelectWord(i32 index);

    // The index whose caret x (xs[i], i = 0..length) is the last one at or left of x: a point
    // over a glyph gives the index before it. Never inside a character; 0 when none.
    i32 IndexAt(TBTList<float> const& xs, float x) const;

    // The caret x of every index of the shown text laid out on one line in the font (one layout
    // per text and font, kept); all 0 for an empty text or a font that does not load.
    TBTList<float> const& GetCaretXs(TBUIFont const& font);
    // The horizontal scroll step that keeps the caret in view: alignment 0 left, 1 right,
    // 2 centred for a text that fits; available is the text area's width.
    void UpdateScroll(float& scroll, float available, int alignment, TBUIFont const& font);
    // Draws the shown text's glyphs that fall inside 0..clipRight of the painter, where the whole
    // line's layout puts them (left-aligned, vertically centred in textRect); with an outline
    // colour the halo first.
    void DrawShownText(TBUIPainter& painter, TBRect const& textRect, float clipRight, TBUIFont const& font,
                       TBUIColor const& color, TBUIColor const* outline);

    // The context menu of the edits: "Cut", "Copy", "Paste" and "Select All" in the texts of
    // domain "TBUIPEdit". Run pops it up and tells which item was chosen.
    enum MenuChoice : int
    {
        MenuNone = 0,
        MenuCut = 1,
        MenuCopy = 2,
        MenuPaste = 3,
        MenuSelectAll = 4,
    };
    class ContextMenu
    {
    public:
        // Cut and Copy disabled unless cutAndCopy.
        explicit ContextMenu(bool cutAndCopy);
        ~ContextMenu();
        ContextMenu(ContextMenu const&) = delete;
        ContextMenu& operator=(ContextMenu const&) = delete;
        TBWUIMenu* GetMenu() const;
        // The four items in the order above.
        TBWUIMenuItem* GetItem(i32 index) const;
        // What a clicked item (the source of its click) stands for.
        MenuChoice ChoiceOf(R<TBObject> const& item) const;
        // Pops the menu up modally at the owner's point and records the item clicked. The menu
        // runs a loop of its own: the owner may be gone when it returns.
        MenuChoice Run(TBWUIWidget& owner, TBPoint2 const& point);

    private:
        TBObjectDeleteHandler<TBWUIMenu> m_menu;
        TBWUIMenuItem* m_items[4];
    };

    // The keys PaintField reads under the style class it is given.
    struct StyleKeys : TBUIPControl::StyleKeys
    {
        static constexpr char16_t kBackgroundDisabledClass[] = u"-background-disabled";
        static constexpr char16_t kBorderDisabledClass[] = u"-border-disabled";
        static constexpr char16_t kTextDisabledClass[] = u"-text-disabled";
        static constexpr char16_t kBorder[] = u"border";
        static constexpr char16_t kBorderColor[] = u"border-color";
        static constexpr char16_t kBorderHighlightColor[] = u"border-highlight-color";
        // The edits' looks write the field's colours under these names (kBackgroundClass or
        // kTextClass, then kColor).
        static constexpr char16_t kBackgroundColor[] = u"background-color";
        static constexpr char16_t kTextColor[] = u"text-color";
        static constexpr char16_t kShape[] = u"shape";
        static constexpr char16_t kShapeHighlight[] = u"shapeHighlight";
        static constexpr char16_t kStretch[] = u"stretch";
        static constexpr TBUIPStyleKey kTable[] = {
            {kBackgroundClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kTextClass, kColor, TBUIPStyleKey::Kind::Color, true},
            {kBackgroundDisabledClass, kColor, TBUIPStyleKey::Kind::Color, false},
            {kBorderDisabledClass, kColor, TBUIPStyleKey::Kind::Color, false},
            {kTextDisabledClass, kColor, TBUIPStyleKey::Kind::Color, false},
            {u"", kBorder, TBUIPStyleKey::Kind::Flag, false},
            {u"", kBorderColor, TBUIPStyleKey::Kind::Color, true},
            {u"", kBorderHighlightColor, TBUIPStyleKey::Kind::Color, false},
            {u"", kShape, TBUIPStyleKey::Kind::Image, false},
            {u"", kShapeHighlight, TBUIPStyleKey::Kind::Image, false},
            {u"", kStretch, TBUIPStyleKey::Kind::Rect, false},
        };
    };

    // The field under the text of the edits, from the style class: the "shape" image (or
    // "shapeHighlight" when active or highlighted), else the background with the border's or the
    // highlight's frame; disabled colours mixed from the enabled ones when the style has none.
    // Returns the colours the text is drawn in.
    struct Look
    {
        TBUIColor background;
        TBUIColor text;
        bool border;
    };
    static Look PaintField(TBUIPainter& painter, TBWUIWidget& widget, TBString const& styleClass,
                           TBRect const& whole, bool enabled, bool active, bool highlighted);

    // One character: a name of one code point (a unit or a valid pair).
    static bool IsCharacter(TBString const& key);
    // The index one step before or after in the core's text: a character as a reader sees it (a
    // grapheme cluster), and with hard breaks a break, is one step. The index begins a character,
    // as a clipped caret does.
    i32 Back(i32 index) const;
    i32 Forward(i32 index) const;
    // An index of the core's text clipped as the caret is: into the text, out of a character to
    // its start and, with hard breaks, out of a break to its end.
    i32 Clipped(i32 index) const;
    // WordLeft and WordRight in the core's text.
    i32 WordLeft(i32 caret) const;
    i32 WordRight(i32 caret) const;
    // The first index at or after start that holds the unit; -1 when none.
    i32 Find(char16_t unit, i32 start) const;
    // The word moves: after the last space before caret - 1 (0 when none), and the first space
    // from caret + 1 (the length when none).
    static i32 WordLeft(TBString const& text, i32 caret);
    static i32 WordRight(TBString const& text, i32 caret);
    // True when the index lies between "\n" and the U+200B of a hard break.
    static bool InsideBreak(TBString const& text, i32 index);
    // The index one character (a grapheme cluster) before or after, in 0..length.
    static i32 StepBack(TBString const& text, i32 index);
    static i32 StepForward(TBString const& text, i32 index);
    // True when the index lies inside a character as a reader sees it (a grapheme cluster).
    static bool InsideCharacter(TBString const& text, i32 index);

private:
    // Clips caret and anchor to the text (a text set from outside may be shorter).
    void _Clip();
    void _DeleteSelection(Change& change);
    void _StartSelection();
    // Caret and anchor on whole characters of the text after the change (and out of a break).
    void _Fit(Change const& change);
    // Whether the index was found to begin a character in the text as it is, and that it was:
    // the caret and the anchor, clipped at every key, are then not asked again (asking afresh
    // reads a run of flags back to its first).
    bool _IsKnownStart(i32 index) const;
    void _KnownStart(i32 index) const;

    TBTList<char16_t> m_units;
    // GetText's string: current unless m_textStale.
    mutable TBString m_text;
    mutable bool m_textStale;
    i32 m_caret;
    i32 m_anchor;
    // The last two indexes known to begin a character, the latest second; -1 for none.
    mutable i32 m_knownStarts[2] = {-1, -1};
    bool m_password;
    bool m_hardBreaks;
    // The caret xs of the last measured text.
    TBString m_measuredText;
    TBUIFont m_measuredFont;
    TBTList<float> m_caretXs;
};
