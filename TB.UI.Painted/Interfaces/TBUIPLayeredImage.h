// An image with a second picture, the layer, drawn over it by the same stretch mode (never turned
// nor reflected): another layer while the pointer is over a clickable or pickable image, and a
// faded copy while the image's alpha is set. Layouts name the layers with "LayerURL" and
// "OverLayerURL" (published setters), then the image's own attributes.
#pragma once

#include "TBObjectDeleteHandler.h"
#include "TBUIPImage.h"

class TBUIPLayeredImage : public TBUIPImage
{
    TB_CLASS(TBUIPLayeredImage, TBUIPImage)
public:
    // Publishes SetLayerURL and SetOverLayerURL to scripts once per process.
    TBUIPLayeredImage(TBString const& name, R<TBWUIContainer> const& parent);
    ~TBUIPLayeredImage() override;

    // The attributes through the published setters (1 when one fails), then the image's Init,
    // whose result does not count. 0 otherwise.
    [[nodiscard]] u32 Init(TBXmlDom const& element) override;
    void Paint(TBUIPainter& painter) override;
    // Another alpha than 255 also drops the layer's faded copy.
    void SetAlpha(i32 alpha) override;

    void SetLayerURL(TBString const& url);
    void SetOverLayerURL(TBString const& url);
    // A picture made in memory, used while no layer location is set; the caller keeps it.
    void SetLayerImage(R<TBUIImage> const& image);
    TBString const& GetLayerURL() const { return m_layerUrl; }
    // The layer location's picture as the image asks for its own, else the in-memory layer.
    R<TBUIImage> GetLayerImage();

private:
    TBString m_layerUrl;
    TBString m_overLayerUrl;
    R<TBUIImage> m_layerImage;
    TBObjectDeleteHandler<TBUIImage> m_layerAlphaImage;
    // What the faded copy was made from.
    R<TBUIImage> m_layerAlphaSource;
};
