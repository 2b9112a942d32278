#pragma once
// Adapters that let OGR geometries be transformed by the core's own
// transformations. Neither has coordinate systems, a clone or an inverse;
// TransformWithErrorCodes and TransformBounds are the base class's, so
// TransformBounds reports "TransformBounds not implemented." and fails.

#include <ogr_spatialref.h>

#include "job/georef/georeference.h"

// Georeferenced coordinates to the pixel space of one raster: a pixel
// transformer (Georeference::createPixelTransformer) run backwards.
class CutlineInverseTransformer : public OGRCoordinateTransformation {
public:
    explicit CutlineInverseTransformer(PixelTransformer transformer);

    OGRSpatialReference* GetSourceCS() override { return nullptr; }
    OGRSpatialReference* GetTargetCS() override { return nullptr; }
    bool GetEmitErrors() const override { return false; }
    void SetEmitErrors(bool) override {}

    using OGRCoordinateTransformation::Transform;
    // Points in place. Fills `success` (when given) point by point; TRUE
    // only when every point transformed. `t` is ignored.
    int Transform(int count, double* x, double* y, double* z, double* t, int* success) override;

    OGRCoordinateTransformation* Clone() const override { return nullptr; }
    OGRCoordinateTransformation* GetInverse() const override { return nullptr; }

private:
    PixelTransformer transformer_;
};

// Multiplies x and y by one factor: a pixel-space cutline for a PDF input
// rendered at another resolution than the one it was opened at.
class CutlineScaleTransformer : public OGRCoordinateTransformation {
public:
    explicit CutlineScaleTransformer(double factor) : factor_(factor) {}

    OGRSpatialReference* GetSourceCS() override { return nullptr; }
    OGRSpatialReference* GetTargetCS() override { return nullptr; }
    bool GetEmitErrors() const override { return false; }
    void SetEmitErrors(bool) override {}

    // Passes on to the five-argument form; `t` is ignored.
    int Transform(int count, double* x, double* y, double* z, double* t, int* success) override;
    // Scales x and y (z is left alone), marks every point a success and
    // returns the count (TRUE for no points).
    virtual int Transform(int count, double* x, double* y, double* z = nullptr,
                          int* success = nullptr);

    OGRCoordinateTransformation* Clone() const override { return nullptr; }
    OGRCoordinateTransformation* GetInverse() const override { return nullptr; }

    double factor() const { return factor_; }

private:
    double factor_;
};
