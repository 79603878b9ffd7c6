// The editing model of the painted single-line entries: a UTF-16 text, the caret and the
// selection anchor (-1: none), the key table, the clipboard keys and the word and point
// lookups. A surrogate pair is one character: no step, deletion or point lookup stops inside
// one. The edit and the floating editor's entry share it; they own painting, focus and events.
#pragma once

#include "TBRect.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"
#include "TBUIColor.h"
#include "TBUIFont.h"

class TBUIPainter;

class TBUIPEditCore
{
public:
    // What the owner does after a key: caret and anchor are already moved; the new text is
    // the owner's to store (its listeners may delete it, so the core has finished by then).
    enum KeyResult : int
    {
        KeyRow = 0,   // a row of the table (also "any other name"): redraw, then apply the text
        KeyApply = 1, // Cut or Paste changed something: apply the text
        KeyDone = 2,  // nothing to apply (Copy, or a cut or paste that changed nothing)
    };

    TBUIPEditCore();

    TBString const& GetText() const { return m_text; }
    // The text as it is; caret and anchor stay (they are clipped when next used).
    void SetText(TBString const& text) { m_text = text; }
    i32 GetCaret() const { return m_caret; }
    i32 GetAnchor() const { return m_anchor; }
    // Clipped into the text, a pair never split (moved to its start).
    void SetCaret(i32 caret);
    void SetAnchor(i32 anchor);
    void Select(i32 anchor, i32 caret);
    // Anchor 0 and caret at the end; with selectEmpty false an empty text gets anchor -1.
    void SelectAll(bool selectEmpty);
    bool IsPassword() const { return m_password; }
    void SetPassword(bool password) { m_password = password; }

    // min(anchor, caret) and |anchor - caret|; 0 and 0 without an anchor.
    i32 GetSelectionStart() const;
    i32 GetSelectionLength() const;
    bool HasSelection() const { return GetSelectionLength() > 0; }
    TBString GetSelectedText() const;
    // The text, or one "*" per unit in password mode (at most 1023).
    TBString GetShownText() const;

    // The key table; working is the text to apply. key is a toolkit key name after the owner's
    // own replacements ("Space" and the number modes' ".").
    KeyResult Key(TBString const& key, TBString& working);
    // Clipboard operations of the process (TBWUIShell); nothing in password mode but Paste. Cut
    // removes only what the clipboard took; Paste changes nothing, the selection included, when
    // the clipboard cannot be read or is empty.
    void Copy();
    KeyResult Cut(TBString& working);
    KeyResult Paste(TBString& working);

    // The word under an index with its trailing space: anchor at the word's start, caret after
    // the first space at or after the index (or the end).
    void SelectWord(i32 index);

    // The index whose caret x (xs[i], i = 0..length) is the last one at or left of x: a point
    // over a glyph gives the index before it. Never inside a pair; 0 when none.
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

    // One character: a name of one code point (a unit or a valid pair).
    static bool IsCharacter(TBString const& key);
    // The index one character before or after, in 0..length.
    static i32 StepBack(TBString const& text, i32 index);
    static i32 StepForward(TBString const& text, i32 index);
    // True when the index lies between the two units of a pair.
    static bool InsidePair(TBString const& text, i32 index);

private:
    // Clips caret and anchor to the text (a text set from outside may be shorter).
    void _Clip();
    void _DeleteSelection(TBString& working);
    void _StartSelection();
    void _FitAnchor(TBString const& working);

    TBString m_text;
    i32 m_caret;
    i32 m_anchor;
    bool m_password;
    // The caret xs of the last measured text.
    TBString m_measuredText;
    TBUIFont m_measuredFont;
    TBTList<float> m_caretXs;
};
