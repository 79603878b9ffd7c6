/*
 * Draws a second picture over the one the base image paints. The choice is made at each paint: the
 * over URL while a clickable or pickable image is hovered, else an alpha copy of the layer when
 * alpha is on, else the layer itself. The copy is kept between paints and belongs to one source
 * image and one alpha, so a change of either has to replace it.
 */
#include "TBUIPLayeredImage.h"
#include "TBUIPScriptSetters.h"
#include "TBXmlDom.h"

namespace
{
constexpr i32 kOpaque = 255;

TBScript::Method const kSetters[] = {
    {u"SetLayerURL", TBUIPScriptSetters::OneText(),
     TBUIPScriptSetters::InvokeText<TBUIPLayeredImage, &TBUIPLayeredImage::SetLayerURL>},
    {u"SetOverLayerURL", TBUIPScriptSetters::OneText(),
     TBUIPScriptSetters::InvokeText<TBUIPLayeredImage, &TBUIPLayeredImage::SetOverLayerURL>},
    {nullptr, nullptr, nullptr},
};
TBScript::ObjectClass const kScriptClass = {u"TBUIPLayeredImage", kSetters};
} // namespace

TBUIPLayeredImage::TBUIPLayeredImage(TBString const& name, R<TBWUIContainer> const& parent)
    : TBUIPImage(name, parent)
{
    TBUIPScriptSetters::Publish(GetClassType(), &kScriptClass);
}

TBUIPLayeredImage::~TBUIPLayeredImage() = default;

u32 TBUIPLayeredImage::Init(TBXmlDom const& element)
{
    if (SetAttributes(element.attributes))
        return 1;
    (void)TBUIPImage::Init(element); // the image's own failures leave their records
    return 0;
}

void TBUIPLayeredImage::SetAlpha(i32 alpha)
{
    TBUIPImage::SetAlpha(alpha);
    // The copy was made with the old alpha and Paint compares only its source, so it must go here:
    // after a change from 128 to 64 it would still be drawn at 128.
    if (alpha != kOpaque)
        m_layerAlphaImage.Delete();
    RequestRedraw();
}

void TBUIPLayeredImage::SetLayerURL(TBString const& url)
{
    if (url == m_layerUrl)
        return;
    m_layerUrl = url;
    RequestRedraw();
}

void TBUIPLayeredImage::SetOverLayerURL(TBString const& url)
{
    if (url == m_overLayerUrl)
        return;
    m_overLayerUrl = url;
    RequestRedraw();
}

void TBUIPLayeredImage::SetLayerImage(R<TBUIImage> const& image)
{
    m_layerImage = image;
    RequestRedraw();
}

R<TBUIImage> TBUIPLayeredImage::GetLayerImage()
{
    // The URL wins: an image given to SetLayerImage shows only while the URL is empty.
    if (m_layerUrl.IsEmpty())
        return m_layerImage;
    return GetURLImage(m_layerUrl);
}

void TBUIPLayeredImage::Paint(TBUIPainter& painter)
{
    TBUIPImage::Paint(painter);
    R<TBUIImage> layer;
    if ((IsClickable() || IsPickable()) && IsHovered() && !m_overLayerUrl.IsEmpty())
    {
        layer = GetCachedImage(m_overLayerUrl);
    }
    else if (IsAlphaOn())
    {
        R<TBUIImage> const base = GetLayerImage();
        // Without pixels there is nothing to copy; the next paint asks again.
        if (!HasPixels(base))
            return;
        if (!m_layerAlphaImage || m_layerAlphaSource != base)
        {
            m_layerAlphaImage.SetObject(MakeAlphaCopy(*base, GetAlpha()));
            m_layerAlphaSource = base;
        }
        layer = R<TBUIImage>(m_layerAlphaImage.Get());
    }
    else
    {
        layer = GetLayerImage();
    }
    if (!!layer)
        DrawPicture(painter, layer, R<TBUIImage>(), false);
}
