/*
 * Turns SVG markup into a tree of polygons, polylines and texts, keeps its bounds and paints it.
 * Parse hands the XML events to a Parser: a shape's start resets its colours and transform, its
 * attributes fill the Parser's fields, and its end copies them into a new node under the innermost
 * open group. Curves and circles are flattened to points at that stage, so painting deals with
 * points and text alone. Parse then computes the bounds once, and GetBounds returns that stored
 * result. Paint walks the same tree and leaves the combining of transforms to the painter's stack.
 */
#include "TBSVGGraphic.h"

#include "TBError.h"
#include "TBUIPainter.h"
#include "TBVector2.h"
#include "TBXmlParser.h"
#include "TBXmlString.h"

#include <cmath>

namespace
{
// The alpha is the top byte, so a 24-bit rgb value can be combined with this by a plain OR.
constexpr u32 kOpaqueBlack = 0xFF000000u;
constexpr int kCircleSteps = 64;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kCurveStepLength = 3.0;
constexpr int kMinCurveSteps = 10;
// The "#" and six hex digits.
constexpr int kColorLength = 7;
constexpr int kMatrixPrefix = 7;     // "matrix("
constexpr int kTranslatePrefix = 10; // "translate("
constexpr int kMatrixNumbers = 6;
// Text is measured in a box this large, so that it never wraps.
constexpr float kTextBox = 10000.0f;
// The text's rectangle: its top lies this share of the measured height above the baseline.
constexpr float kTextAscent = 0.75f;
// Adds up to 1 with the ascent share, so the text's rectangle is exactly as high as the measured
// text.
constexpr float kTextDescent = 0.25f;
constexpr int kTextAlignment = TBAlignLeft | TBAlignTop;
// Longest number text the path reader converts (strtod reads no further than 255 bytes).
constexpr int kMaxNumberUnits = 255;

// NaN gives 0; then within the coordinate limit, so that the float conversion is defined.
double Clamp(double v)
{
    // Only NaN differs from itself. Both limit tests below are false for NaN, so without this line
    // it would pass through unchanged.
    if (!(v == v))
        return 0.0;
    if (v > TBSVGGraphic::kMaxCoordinate)
        return TBSVGGraphic::kMaxCoordinate;
    if (v < -TBSVGGraphic::kMaxCoordinate)
        return -TBSVGGraphic::kMaxCoordinate;
    return v;
}

// Clamps again because a sum of two clamped values, such as a rectangle's x plus its width, can
// lie beyond the limit.
float ToFloat(double v)
{
    return float(Clamp(v));
}

double Number(TBString const& text)
{
    return Clamp(text.ToDouble());
}

// The value 16 stands for "no hex digit"; ParseColor tests for anything above 15.
u32 HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return u32(c - u'0');
    if (c >= u'a' && c <= u'f')
        return u32(c - u'a' + 10);
    if (c >= u'A' && c <= u'F')
        return u32(c - u'A' + 10);
    return 16;
}

// "#rrggbb" only; a malformed digit gives opaque black, any other form no colour.
TBUIColor ParseColor(TBString const& text)
{
    // The length is tested first, so the first character is read only from a text that has one.
    // Forms such as "none" or "#fff" get alpha 0 here, which PaintOne takes as nothing to draw.
    if (text.GetLength() != kColorLength || text.GetChars()[0] != u'#')
        return TBUIColor(0u);
    u32 rgb = 0;
    for (int i = 1; i < kColorLength; i++)
    {
        u32 const digit = HexDigit(text.GetChars()[i]);
        if (digit > 15)
            return TBUIColor(kOpaqueBlack);
        // Each digit shifts the earlier ones up by four bits: "#ff8000" runs through 15, 255, 4088
        // and so on to 0xFF8000.
        rgb = rgb * 16 + digit;
    }
    return TBUIColor(kOpaqueBlack | rgb);
}

// "matrix(a b c d e f)" with single spaces, or "translate(x,y)"; anything else the identity.
TBTransform2 ParseTransform(TBString const& text)
{
    TBTransform2 t;
    TBTList<TBString> pieces;
    if (text.StartsWith(TBString(u"matrix(")))
    {
        // The last 1 taken off is the closing bracket. "matrix(1 0 0 1 5 6)" has 19 characters, so
        // 11 are taken from position 7: "1 0 0 1 5 6". A double space would give an empty piece
        // and a count other than six, which leaves the identity.
        text.Mid(kMatrixPrefix, text.GetLength() - kMatrixPrefix - 1).Split(pieces, u' ');
        if (pieces.GetCount() == kMatrixNumbers)
        {
            // The six numbers fill the first two entries of each row of three, with the
            // translation in m6 and m7. The third column keeps its identity values.
            t.m0 = ToFloat(Number(pieces[0]));
            t.m1 = ToFloat(Number(pieces[1]));
            t.m3 = ToFloat(Number(pieces[2]));
            t.m4 = ToFloat(Number(pieces[3]));
            t.m6 = ToFloat(Number(pieces[4]));
            t.m7 = ToFloat(Number(pieces[5]));
        }
    }
    else if (text.StartsWith(TBString(u"translate(")))
    {
        text.Mid(kTranslatePrefix, text.GetLength() - kTranslatePrefix - 1).Split(pieces, u',');
        if (pieces.GetCount() == 2)
        {
            t.m6 = ToFloat(Number(pieces[0]));
            t.m7 = ToFloat(Number(pieces[1]));
        }
    }
    return t;
}

// An "e" is left out on purpose of the set. What passes here is also something ReadNumber
// consumes, so _ReadPath moves forward after stepping back onto it.
bool StartsNumber(char16_t c)
{
    return (c >= u'0' && c <= u'9') || c == u'.' || c == u'+' || c == u'-';
}

// Reads path data character by character; see Read.
class PathReader
{
public:
    PathReader(char16_t const* chars, int length) : m_chars(chars), m_length(length), m_pos(0) {}

    // Skips blanks and commas, then converts the longest run of digits and "." (a sign
    // only first); an empty run reads 0.
    double ReadNumber()
    {
        // Everything below 33 counts as blank, which covers spaces, tabs and line ends.
        while (m_pos < m_length && (m_chars[m_pos] < 33 || m_chars[m_pos] == u','))
            m_pos++;
        int const start = m_pos;
        // A sign is accepted only at the front, so "10-5" reads as 10 and then -5 without a
        // separator.
        if (m_pos < m_length && (m_chars[m_pos] == u'+' || m_chars[m_pos] == u'-'))
            m_pos++;
        while (m_pos < m_length &&
               ((m_chars[m_pos] >= u'0' && m_chars[m_pos] <= u'9') || m_chars[m_pos] == u'.'))
            m_pos++;
        char16_t units[kMaxNumberUnits + 1];
        // The position is already past the whole run. Digits cut off by the limit are therefore
        // dropped, not read again as the next number.
        int count = m_pos - start;
        if (count > kMaxNumberUnits)
            count = kMaxNumberUnits;
        for (int i = 0; i < count; i++)
            units[i] = m_chars[start + i];
        units[count] = 0;
        return Clamp(TBStringToDouble(units, nullptr));
    }

    bool AtEnd() const { return m_pos >= m_length; }
    // Needs AtEnd to be false. Back undoes one Next, so that a number's first character can be
    // read again by ReadNumber.
    char16_t Next() { return m_chars[m_pos++]; }
    void Back() { m_pos--; }

private:
    char16_t const* m_chars;
    int m_length;
    int m_pos;
};

// The path reader keeps its points in double, so that long chains of relative steps do not add up
// float rounding; _Append converts them at the end.
struct DPoint
{
    double x;
    double y;
};

double Distance(DPoint a, DPoint b)
{
    return std::hypot(b.x - a.x, b.y - a.y);
}
} // namespace

// ---------------------------------------------------------------------------------------------

TBSVGGraphic::Primitive::Primitive(Primitive const& other)
    : fill(other.fill), stroke(other.stroke), points(other.points), text(other.text), font(other.font),
      transform(other.transform)
{
    // The depth is bounded by the parse, so copying follows at most that many levels.
    for (int i = 0; i < other.children.GetCount(); i++)
        children.Add(new Primitive(*other.children[i]));
}

TBSVGGraphic::Primitive& TBSVGGraphic::Primitive::operator=(Primitive const& other)
{
    // Without this test a self-assignment would free the children it is about to copy.
    if (this == &other)
        return *this;
    // The children are owned, so the old ones go before copies of the other's are added. The two
    // trees share no nodes afterwards.
    _FreeChildren();
    fill = other.fill;
    stroke = other.stroke;
    points = other.points;
    text = other.text;
    font = other.font;
    transform = other.transform;
    for (int i = 0; i < other.children.GetCount(); i++)
        children.Add(new Primitive(*other.children[i]));
    return *this;
}

TBSVGGraphic::Primitive::~Primitive()
{
    _FreeChildren();
}

// Each delete runs the child's own destructor, so the whole subtree goes. The list is emptied as
// well because assignment fills it again.
void TBSVGGraphic::Primitive::_FreeChildren()
{
    for (int i = 0; i < children.GetCount(); i++)
        delete children[i];
    children.RemoveAll();
}

// ---------------------------------------------------------------------------------------------

// The state of one parse: the SAX reader's user object.
class TBSVGGraphic::Parser : public TBObject
{
    TB_CLASS_NAMED(Parser, TBObject, u"TBSVGGraphic::Parser")
public:
    explicit Parser(Primitive& root)
        : m_x(0), m_y(0), m_width(0), m_height(0), m_r(0), m_fill(kOpaqueBlack), m_inText(false),
          m_inPattern(false), m_stored(0), m_failed(nullptr), m_limit(0)
    {
        // The root is the bottom entry and stays there, so there is a parent for shapes outside
        // any group. The list borrows its pointers, and the root must outlive the parser.
        m_groups.Add(&root);
    }

    // The error id of the limit that stopped the parse, or null.
    char const* GetFailure(int& limit) const
    {
        limit = m_limit;
        return m_failed;
    }

    // Starting a shape only prepares the fields; the node is made in OnEnd, when its attributes
    // and text are known. A group is made at once, because its children need it as their parent.
    void OnStart(TBXmlString const& xmlName)
    {
        if (m_failed)
            return;
        TBString const name = xmlName.ToString();
        if (name == u"rect" || name == u"circle" || name == u"text" || name == u"path" || name == u"polygon")
        {
            m_fill = TBUIColor(kOpaqueBlack);
            m_stroke = TBUIColor(0u);
            m_transform = TBTransform2();
            if (name == u"text")
            {
                m_text = TBString();
                m_inText = true;
            }
            else if (name == u"path" || name == u"polygon")
                m_points.RemoveAll();
        }
        else if (name == u"g")
        {
            // The count includes the root, so kMaxGroupDepth nested groups are accepted and the
            // next one fails. This bound also limits the recursion when the tree is copied or
            // freed.
            if (m_groups.GetCount() > kMaxGroupDepth)
            {
                _Fail("Parse.TooDeep", kMaxGroupDepth);
                return;
            }
            Primitive* group = new Primitive();
            // The parent owns the new group from here on; m_groups only records that it is open.
            m_groups[m_groups.GetCount() - 1]->children.Add(group);
            m_groups.Add(group);
        }
        else if (name == u"pattern")
            m_inPattern = true;
    }

    void OnAttribute(TBXmlString const& xmlElement, TBXmlString const& xmlName, TBXmlString const& xmlValue)
    {
        if (m_failed)
            return;
        TBString const element = xmlElement.ToString();
        TBString const name = xmlName.ToString();
        TBString const value = xmlValue.ToString();
        bool const shape = element == u"rect" || element == u"circle" || element == u"path" ||
                           element == u"polygon" || element == u"line";
        if (element == u"g")
        {
            // OnStart has pushed this group already, so the top entry is the one whose attributes
            // are being read.
            if (name == u"transform")
                m_groups[m_groups.GetCount() - 1]->transform = ParseTransform(value);
            return;
        }
        if (element == u"rect")
        {
            if (name == u"x")
                m_x = Number(value);
            else if (name == u"y")
                m_y = Number(value);
            else if (name == u"width")
                m_width = Number(value);
            else if (name == u"height")
                m_height = Number(value);
        }
        else if (element == u"circle")
        {
            if (name == u"cx")
                m_x = Number(value);
            else if (name == u"cy")
                m_y = Number(value);
            else if (name == u"r")
                m_r = Number(value);
        }
        else if (element == u"line")
            _LineAttribute(name, value);
        else if (element == u"text")
        {
            if (name == u"font-family")
                m_font.SetFamily(value);
            else if (name == u"font-size")
                m_font.SetSize(ToFloat(Number(value)));
            else if (name == u"stroke")
                m_stroke = ParseColor(value);
        }
        else if (element == u"path" && name == u"d")
            _ReadPath(value);
        else if (element == u"polygon" && name == u"points")
            _ReadPoints(value);

        if (shape && name == u"fill")
            m_fill = ParseColor(value);
        else if (shape && name == u"stroke")
            m_stroke = ParseColor(value);
        if (shape || element == u"text")
        {
            if (name == u"transform")
                m_transform = ParseTransform(value);
            else if (name == u"style")
                _ReadStyle(value);
        }
    }

    void OnText(TBXmlString const& text)
    {
        if (m_failed || !m_inText)
            return;
        // Appended rather than assigned, so that text delivered in several pieces is joined.
        m_text += text.ToString();
    }

    void OnEnd(TBXmlString const& xmlName)
    {
        if (m_failed)
            return;
        TBString const name = xmlName.ToString();
        if (name == u"g")
        {
            // The root is not popped, even by an end tag too many. Groups are handled before the
            // pattern test below, so a group inside a pattern still leaves the stack balanced.
            if (m_groups.GetCount() > 1)
                m_groups.RemoveLast();
            return;
        }
        if (name == u"pattern")
        {
            m_inPattern = false;
            return;
        }
        if (name == u"text")
            m_inText = false;
        // Shapes inside a pattern are read but get no node. The test comes after m_inText is
        // cleared, so a text in a pattern stops collecting too.
        if (m_inPattern)
            return;
        if (name == u"rect")
        {
            // The node is in the tree before its points are stored. If the point limit strikes in
            // between, the shape stays with the points it has.
            Primitive& p = _AddShape();
            float const l = ToFloat(m_x), t = ToFloat(m_y);
            float const r = ToFloat(m_x + m_width), b = ToFloat(m_y + m_height);
            _Store(p, TBPoint2(l, t));
            _Store(p, TBPoint2(r, t));
            _Store(p, TBPoint2(r, b));
            _Store(p, TBPoint2(l, b));
            // The first corner is repeated so that the outline, drawn as a polyline, has its
            // fourth side. With x 10 and width 20 the points run from 10 to 30 and back to 10.
            _Store(p, TBPoint2(l, t));
        }
        else if (name == u"circle")
        {
            Primitive& p = _AddShape();
            for (int i = 0; i < kCircleSteps; i++)
            {
                // Starts at (x, y + r) and goes round in 64 equal steps: step 16 is a quarter turn
                // and gives (x + r, y). With the closing point a circle has 65 points.
                double const a = i * kTwoPi / kCircleSteps;
                _Store(p, TBPoint2(ToFloat(m_x + m_r * std::sin(a)), ToFloat(m_y + m_r * std::cos(a))));
            }
            // Closed exactly: the sine of a full turn is not exactly 0.
            if (!m_failed)
                _Store(p, p.points[0]);
        }
        else if (name == u"text")
        {
            Primitive& p = _AddShape();
            p.font = m_font;
            p.text = m_text;
        }
        else if (name == u"path" || name == u"polygon" || name == u"line")
        {
            Primitive& p = _AddShape();
            for (int i = 0; i < m_points.GetCount() && !m_failed; i++)
                _Store(p, m_points[i]);
        }
    }

private:
    Primitive& _AddShape()
    {
        Primitive* p = new Primitive();
        p->fill = m_fill;
        p->stroke = m_stroke;
        p->transform = m_transform;
        // The child list holds a pointer, so the reference returned stays valid when that list
        // grows.
        m_groups[m_groups.GetCount() - 1]->children.Add(p);
        return *p;
    }

    // Once an id is set the callbacks return at once, so nothing more is added while the XML
    // reader runs on. The id must outlive the parser, as the string literals passed here do.
    void _Fail(char const* id, int limit)
    {
        m_failed = id;
        m_limit = limit;
    }

    bool _Budget()
    {
        // Points waiting in m_points count along with those already stored, so a path is stopped
        // while it is being flattened, before it has any node. While OnEnd copies them they count
        // in both places, so a lone path of n points needs 2n - 1 to be below kMaxPoints.
        if (m_stored + m_points.GetCount() >= kMaxPoints)
        {
            _Fail("Parse.TooManyPoints", kMaxPoints);
            return false;
        }
        return true;
    }

    void _Store(Primitive& p, TBPoint2 const& point)
    {
        if (!_Budget())
            return;
        p.points.Add(point);
        m_stored++;
    }

    void _Append(DPoint const& point)
    {
        if (!_Budget())
            return;
        m_points.Add(TBPoint2(ToFloat(point.x), ToFloat(point.y)));
    }

    void _LineAttribute(TBString const& name, TBString const& value)
    {
        int slot;
        if (name == u"x1")
            slot = 0;
        else if (name == u"y1")
            slot = 1;
        else if (name == u"x2")
            slot = 2;
        else if (name == u"y2")
            slot = 3;
        else
            return;
        // Both points must exist before either is written, so that the four attributes can come in
        // any order.
        if (m_points.GetCount() != 2)
        {
            m_points.RemoveAll();
            m_points.Add(TBPoint2());
            m_points.Add(TBPoint2());
        }
        // Half the slot picks the point and its remainder the coordinate: y2 is slot 3, which
        // gives point 1 and y.
        TBPoint2& p = m_points[slot / 2];
        (slot % 2 ? p.y : p.x) = ToFloat(Number(value));
    }

    void _ReadStyle(TBString const& value)
    {
        TBTList<TBString> pieces;
        value.Split(pieces, u';');
        for (int i = 0; i < pieces.GetCount(); i++)
        {
            TBTList<TBString> parts;
            pieces[i].Split(parts, u':');
            // Skips the empty piece after a final semicolon, and values that contain a colon
            // themselves.
            if (parts.GetCount() != 2)
                continue;
            TBString name = parts[0], text = parts[1];
            // Blanks around the colon are common, as in "fill: #ff0000", and ParseColor accepts
            // exactly seven characters.
            name.Trim();
            text.Trim();
            if (name == u"fill")
                m_fill = ParseColor(text);
            else if (name == u"stroke")
                m_stroke = ParseColor(text);
        }
    }

    void _ReadPoints(TBString const& value)
    {
        // Works on a copy in which line ends and tabs become spaces, so that one split finds all
        // pairs. Runs of spaces give empty pieces, which the test for two parts drops.
        TBString text = value;
        text.Replace(u'\n', u' ');
        text.Replace(u'\r', u' ');
        text.Replace(u'\t', u' ');
        TBTList<TBString> pieces;
        text.Split(pieces, u' ');
        for (int i = 0; i < pieces.GetCount() && !m_failed; i++)
        {
            TBTList<TBString> xy;
            pieces[i].Split(xy, u',');
            if (xy.GetCount() == 2)
                _Append(DPoint{Number(xy[0]), Number(xy[1])});
        }
        // Repeats the first point to close the outline. OnStart emptied m_points, so entry 0
        // belongs to this polygon.
        _Append(m_points.GetCount() > 0 ? DPoint{m_points[0].x, m_points[0].y} : DPoint{0, 0});
    }

    void _Curve(DPoint c, DPoint p1, DPoint p2, DPoint p3)
    {
        // The control polygon is at least as long as the curve, so its length gives a step count
        // without measuring the curve. Three legs of 30 make 90 and so 30 steps; a total of 12
        // gives 4, which is raised to 10.
        double steps = std::floor((Distance(c, p1) + Distance(p1, p2) + Distance(p2, p3)) / kCurveStepLength);
        // Written as a negated test so that NaN would also end up at the minimum. Both limits
        // apply before the conversion to int, which is undefined for values out of range.
        if (!(steps >= kMinCurveSteps))
            steps = kMinCurveSteps;
        if (steps > kMaxCurveSteps)
            steps = kMaxCurveSteps;
        int const n = int(steps);
        // Starts at 1 because t = 0 is the current point, not a new one. At i = n, t is exactly 1
        // and the curve ends on p3 without rounding.
        for (int i = 1; i <= n && !m_failed; i++)
        {
            double const t = double(i) / n, u = 1.0 - t;
            // The cubic Bernstein weights, which add up to 1: at t = 0.5 they are 1/8, 3/8, 3/8
            // and 1/8.
            double const a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
            _Append(
                DPoint{a * c.x + b * p1.x + d * p2.x + e * p3.x, a * c.y + b * p1.y + d * p2.y + e * p3.y});
        }
    }

    void _ReadPath(TBString const& value)
    {
        PathReader in(value.GetChars(), value.GetLength());
        // c is the current point, from which relative coordinates count; k is the second control
        // point of the last curve, which a smooth curve mirrors.
        DPoint c{0, 0}, k{0, 0};
        bool relative = false, afterMove = false;
        auto point = [&](bool rel)
        {
            // Two separate statements, because each read moves the reader and x comes first in the
            // text.
            double const x = in.ReadNumber();
            double const y = in.ReadNumber();
            return rel ? DPoint{Clamp(c.x + x), Clamp(c.y + y)} : DPoint{x, y};
        };
        while (!in.AtEnd() && !m_failed)
        {
            char16_t const ch = in.Next();
            switch (ch)
            {
            case u'M':
            case u'm':
                c = point(ch == u'm');
                _Append(c);
                // Remembered for pairs that follow the move without a letter: "M1 2 3 4" gives (1,
                // 2) and (3, 4), while "m1 2 3 4" gives (1, 2) and (4, 6).
                relative = ch == u'm';
                afterMove = true;
                break;
            case u'L':
            case u'l':
                c = point(ch == u'l');
                _Append(c);
                break;
            case u'H':
                c.x = in.ReadNumber();
                _Append(c);
                break;
            case u'h':
                c.x = Clamp(c.x + in.ReadNumber());
                _Append(c);
                break;
            case u'V':
                c.y = in.ReadNumber();
                _Append(c);
                break;
            case u'v':
                c.y = Clamp(c.y + in.ReadNumber());
                _Append(c);
                break;
            case u'C':
            case u'c':
            case u'S':
            case u's':
            {
                bool const rel = ch == u'c' || ch == u's';
                bool const smooth = ch == u'S' || ch == u's';
                // A smooth curve names no first control point; it is k mirrored in c. With c at
                // (10, 10) and k at (8, 6) it is (12, 14).
                DPoint const p1 = smooth ? DPoint{Clamp(2 * c.x - k.x), Clamp(2 * c.y - k.y)} : point(rel);
                DPoint const p2 = point(rel);
                DPoint const p3 = point(rel);
                _Curve(c, p1, p2, p3);
                k = p2;
                // Set only after all three points are read, since in the relative form each of
                // them counts from the curve's start.
                c = p3;
                break;
            }
            case u'Z':
            case u'z':
                afterMove = false;
                break;
            case u'A':
            case u'a':
                TBError::Set(__FILE__, __LINE__, "ParsePath.UnhandledArc") << value;
                return;
            default:
                // Letters without a rule and an exponent's "e" are passed over, never read as
                // a number of no digits.
                if (ch >= 33 && afterMove && StartsNumber(ch))
                {
                    // Next has taken the number's first character, so it is given back before the
                    // pair is read; otherwise "34" would read as 4.
                    in.Back();
                    c = point(relative);
                    _Append(c);
                }
                break;
            }
        }
    }

    // The open groups, outermost first. The nodes belong to their parents' child lists, not to
    // this one.
    TBTList<Primitive*> m_groups;
    double m_x, m_y, m_width, m_height, m_r;
    TBUIColor m_fill;
    TBUIColor m_stroke;
    TBUIFont m_font;
    TBString m_text;
    bool m_inText;
    bool m_inPattern;
    TBTransform2 m_transform;
    TBTList<TBPoint2> m_points;
    // Points stored in nodes so far, over the whole drawing rather than per shape.
    int m_stored;
    char const* m_failed;
    int m_limit;
};

// ---------------------------------------------------------------------------------------------

namespace
{
// One step of a walk over the tree: a primitive, its combined transform, the next child.
struct WalkItem
{
    TBSVGGraphic::Primitive const* primitive;
    TBTransform2 transform;
    // The index of the child to visit next. It lets a loop resume at a parent after a child is
    // done, in place of recursion.
    int next;
};
} // namespace

TBSVGGraphic::TBSVGGraphic() : m_bounds(TBRect::Empty())
{
}

TBSVGGraphic::TBSVGGraphic(TBSVGGraphic const& other)
    : TBObject(), m_root(other.m_root), m_bounds(other.m_bounds)
{
}

TBSVGGraphic& TBSVGGraphic::operator=(TBSVGGraphic const& other)
{
    // A deep copy; self-assignment is caught by the primitive's own operator.
    m_root = other.m_root;
    m_bounds = other.m_bounds;
    return *this;
}

TBSVGGraphic::~TBSVGGraphic()
{
}

u32 TBSVGGraphic::Parse(TBStream& stream)
{
    // Starts from an empty tree, so one object can parse several streams in turn.
    m_root = Primitive();
    m_bounds = TBRect::Empty();
    u32 result;
    char const* failure;
    int limit;
    {
        Parser parser(m_root);
        R<TBObject> user(&parser);
        // The callbacks are members of Parser, so the user object passed with them must be a
        // Parser.
        result = TBXmlParser::ParseSAX(
            stream, user, static_cast<TBXmlParser::StartElementCallback>(&Parser::OnStart),
            static_cast<TBXmlParser::AttributeCallback>(&Parser::OnAttribute),
            static_cast<TBXmlParser::TextCallback>(&Parser::OnText),
            static_cast<TBXmlParser::EndElementCallback>(&Parser::OnEnd), nullptr, nullptr);
        // Taken before the parser goes out of scope; the pointer refers to a string literal and
        // stays valid after it.
        failure = parser.GetFailure(limit);
    }
    // Runs after a failure too, so the bounds match whatever part of the tree was read.
    _ComputeBounds();
    // A limit is reported ahead of the reader's result, because the XML itself can be well formed
    // when a limit stops the parse.
    if (failure)
    {
        TBError::Set(__FILE__, __LINE__, failure) << TBString::FromInt(limit);
        return 1;
    }
    return result;
}

// Joins the transformed points of all nodes. Text has no points and the stroke's width is not
// added, so neither widens the bounds.
void TBSVGGraphic::_ComputeBounds()
{
    m_bounds = TBRect::Empty();
    TBTList<WalkItem> stack;
    stack.Add(WalkItem{&m_root, m_root.transform, 0});
    while (stack.GetCount() > 0)
    {
        WalkItem& top = stack[stack.GetCount() - 1];
        // Zero marks the first visit: taking a child raises next, and a node without children is
        // removed in the same round. So a node's points are added once.
        if (top.next == 0)
            for (int i = 0; i < top.primitive->points.GetCount(); i++)
                m_bounds += top.transform * top.primitive->points[i];
        if (top.next >= top.primitive->children.GetCount())
        {
            stack.RemoveLast();
            continue;
        }
        Primitive const* child = top.primitive->children[top.next++];
        // The child's own transform applies first, then its groups'.
        TBTransform2 combined = child->transform;
        // For a child with "translate(5,0)" in a group with "matrix(2 0 0 2 0 0)", x = 1 becomes 6
        // and then 12; the other order would give 7.
        combined *= top.transform;
        // No reference into the stack survives the Add, which may move it.
        stack.Add(WalkItem{child, combined, 0});
    }
}

u32 TBSVGGraphic::GetBounds(TBRect& bounds) const
{
    bounds = m_bounds;
    return 0;
}

namespace
{
// Leaves the primitive's transform pushed, so that its children are painted within it. The caller
// must call Pop once they are done.
void PaintOne(TBSVGGraphic::Primitive const& p, TBUIPainter& painter)
{
    painter.PushTransform(p.transform);
    if (p.fill.GetAlpha() != 0)
    {
        painter.SetColor(p.fill);
        if (p.points.GetCount() > 0)
            painter.FillPolygon(&p.points[0], p.points.GetCount());
        if (!p.text.IsEmpty())
        {
            painter.SetFont(p.font);
            // A text the glyph engine cannot draw (no such font) is left out; painting reports
            // nothing, so the caller's errors stay as they were.
            TBError const saved = TBError::GetCurrent();
            // Passed in as the space available and read back as the measured size.
            TBVector2 size(kTextBox, kTextBox);
            if (painter.MeasureText(p.text, size) == 0)
            {
                // Glyphs take the stroke colour, while the fill's alpha tested above decides
                // whether the text is drawn.
                painter.SetColor(p.stroke);
                // Places the baseline at y = 0 of the primitive's own space. A measured height of
                // 20 gives a box from -15 to 5.
                TBRect const box(0.0f, -kTextAscent * size.y, size.x, kTextDescent * size.y);
                (void)painter.DrawText(p.text, box, kTextAlignment, 0);
            }
            TBError::GetCurrent() = saved;
        }
    }
    // Comes after the fill so that the line lies on top of it.
    if (p.stroke.GetAlpha() != 0)
    {
        painter.SetColor(p.stroke);
        if (p.points.GetCount() > 0)
            painter.DrawPolyline(&p.points[0], p.points.GetCount(), 1.0f);
    }
}
} // namespace

u32 TBSVGGraphic::Paint(TBUIPainter& painter) const
{
    // Transforms are composed by the painter's stack; the walk only keeps the places.
    TBTList<WalkItem> stack;
    PaintOne(m_root, painter);
    // The identity is only a filler here, as this walk does not read the item's transform.
    stack.Add(WalkItem{&m_root, TBTransform2(), 0});
    while (stack.GetCount() > 0)
    {
        WalkItem& top = stack[stack.GetCount() - 1];
        if (top.next >= top.primitive->children.GetCount())
        {
            stack.RemoveLast();
            // One Pop for each item removed matches the push in PaintOne, so the painter's stack
            // ends as deep as it was when Paint was called.
            painter.Pop();
            continue;
        }
        Primitive const* child = top.primitive->children[top.next++];
        // A parent is painted before its children and siblings in document order, so later shapes
        // cover earlier ones.
        PaintOne(*child, painter);
        stack.Add(WalkItem{child, TBTransform2(), 0});
    }
    return 0;
}
