// The glyph engine over any text: laying out, wrapping, measuring, finding the carets and drawing
// a text of any UTF-16 units (lone surrogates, marks after anything, long characters, flags,
// scripts that are shaped) in the faces of the system. Nothing may fail or read out of bounds,
// every index gets a finite caret point, and no layout record is made past the text.
#include "TBFoundationClasses.h"
#include "TBFreetype.h"
#include "TBGlobalLock.h"
#include "TBUIImage.h"
#include "TBUIPainterGDI_TB.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// URL access to the fonts, no other class.
TBClassModule const* const TBClassModules[] = {&TBFoundationClasses, nullptr};

namespace
{
void Check(bool condition)
{
    if (!condition)
        abort();
}

// The engine writes its font cache below the data home: a folder of this run.
void Prepare()
{
    static bool const prepared = []
    {
        char pattern[] = "/tmp/TBFreetypeLayoutFuzz.XXXXXX";
        char* made = mkdtemp(pattern);
        Check(made != nullptr);
        setenv("XDG_DATA_HOME", made, 1);
        static std::string const& removal = *new std::string(std::string("rm -rf '") + made + "'");
        atexit(
            []
            {
                if (system(removal.c_str()) != 0)
                    fputs("TBFreetypeLayoutFuzz: the work folder stays\n", stderr);
            });
        return true;
    }();
    (void)prepared;
}

bool Finite(TBPoint2 const& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}
} // namespace

// Bytes: the size, the alignment and style, the width, then the text's units.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 3)
        return 0;
    Prepare();
    TBGlobalLock lock;
    constexpr int kMaxUnits = 512;
    float const fontSize = float(8 + data[0] % 32);
    int const flags = data[1] & 15;
    int const style = (data[1] >> 4) & 15;
    float const width = float(1 + data[2]);
    int const count = int((size - 3) / 2 > kMaxUnits ? kMaxUnits : (size - 3) / 2);
    char16_t units[kMaxUnits];
    memcpy(units, data + 3, size_t(count) * 2);
    TBString const text(units, count);
    TBUIFont const font(style & 8 ? u"DejaVu Sans" : u"Arial MT Std", fontSize, style & 7);
    TBFreetype& engine = TBFreetype::GetInstance();

    TBRect const rect(4.0f, 4.0f, 4.0f + width, 60.0f);
    bool const wrap = (data[1] & 1) != 0;
    TBTList<TBPoint2> carets;
    Check(engine.GetCaretPositions(text, font, rect, flags, wrap, carets) == 0);
    Check(carets.GetCount() == text.GetLength() + 1);
    for (i32 i = 0; i < carets.GetCount(); i++)
        Check(Finite(carets[i]));

    TBVector2 measured(width, 0.0f);
    Check(engine.MeasureText(font, text, measured) == 0);
    Check(std::isfinite(measured.x) && std::isfinite(measured.y) && measured.x >= 0.0f && measured.y >= 0.0f);

    TBUIImage image;
    Check(image.Create(TBVector2(96.0f, 64.0f)) == 0);
    TBUIPainterGDI_TB painter(&image);
    Check(engine.DrawText(painter, TBUIColor(0xFF000000u), font, text, rect, flags, wrap) == 0);
    return 0;
}
