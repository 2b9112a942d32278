// Bands, data scales and transparency of a Source: which raster bands feed
// the output channels, how wide samples are scaled to bytes, and what
// becomes transparent (nodata colour, alpha band, cutline; the cutline file
// is read in source_cutline.cpp).

#include <cmath>

#include "app/messages/error_service.h"
#include "job/inputs/input.h"
#include "job/validators.h"
#include "sources/inputs/source/source.h"

namespace {

const QString kNoTransparency = QStringLiteral("No transparency");

// The role indexes the table directly, so callers must pass 0 to 3, the values validRole()
// accepts. The table follows the order of BandType.
QString roleName(int role)
{
    static const char* const names[] = {"Red band", "Green band", "Blue band", "Alpha"};
    return QString::fromLatin1(names[role]);
}

// QColor::name() gives lower-case hex and the whole entry is then raised to upper case: 255, 0,
// 128 becomes "NODATA #FF0080".
QString nodataEntry(const RgbColor& color)
{
    return QStringLiteral("NODATA %1").arg(QColor(color.r, color.g, color.b).name()).toUpper();
}

bool validRole(int role) { return role >= 0 && role <= 3; }

}  // namespace

// --- bands ------------------------------------------------------------------------------

QString Source::bandSummary(bool embedded) const
{
    if (!input_) return {};
    const bool alpha = input_->usesAlpha();
    QStringList numbers;
    for (int channel = 0; channel < (alpha ? 4 : 3); ++channel) {
        const int band = input_->sourceBandForChannel(channel);
        // A channel without a source band reads as -1. The embedded form shows the channel's own
        // position instead, so bands 3, 2, -1 give "3,2,3" there and "3,2,-1" in the plain label.
        numbers.append(QString::number(embedded && band == -1 ? channel + 1 : band));
    }
    const QString model = alpha ? QStringLiteral("RGBA") : QStringLiteral("RGB");
    QString label;
    // The palette is tested before the band count, since a one-band palette raster would otherwise
    // be labelled as grayscale. Two bands without a palette match no case and leave the label
    // empty, giving "#2 - ".
    if (input_->hasPalette()) label = QStringLiteral("Palette - %1").arg(model);
    else if (bands_ == 1) label = QStringLiteral("Grayscale (%1)").arg(numbers.join(QLatin1Char(',')));
    else if (bands_ > 2) label = QStringLiteral("%1 (%2)").arg(model, numbers.join(QLatin1Char(',')));
    return QStringLiteral("#%1 - %2").arg(bands_).arg(label);
}

QString Source::bandsLabel() const { return bandSummary(false); }

QString Source::embeddedBands() const { return bandSummary(true); }

QString Source::colorModel() const
{
    if (!input_) return {};
    if (input_->hasPalette()) return QStringLiteral("Palette");
    if (bands_ == 1) return QStringLiteral("Grayscale");
    if (bands_ >= 3) return input_->usesAlpha() ? QStringLiteral("RGBA") : QStringLiteral("RGB");
    return {};
}

// The index counts from 0; an index outside the input's bands gives an empty string.
QString Source::bandDescription(int index) const
{
    if (!input_ || index < 0 || index >= input_->bandCount()) return {};
    return QString::fromStdString(input_->bandDescription(index));
}

int Source::band(int band) const { return input_ ? input_->sourceBandForChannel(band) : -1; }

void Source::setBand(int bandType, int bandSet)
{
    if (!input_) return;
    input_->setChannelBand(bandType, bandSet);
    input_->setChannelCount(ignoreAlpha_ ? 3 : 4);
    // The band count is unchanged here; the signal makes listeners read the channel mapping again.
    emit bandsChanged(bands_);
    emit bandsLabelChanged(bandsLabel());
}

void Source::setBands(int bands)
{
    if (bands == bands_) return;
    bands_ = bands;
    emit bandsChanged(bands_);
    rebuildBandsDescription();
}

void Source::rebuildBandsDescription()
{
    bandsDescription_.clear();
    // The input is tested in the loop condition, so without one the list ends up empty and the
    // change is still announced.
    for (int i = 0; input_ && i < input_->bandCount(); ++i) bandsDescription_.append(bandDescription(i));
    emit bandsDescriptionChanged(bandsDescription_);
}

void Source::setEmbeddedBands()
{
    if (!input_) return;
    input_->unsetBands();
    input_->unsetIgnoreAlpha();
    // Dropping the option may change what the input answers, so the cached flag is read back from
    // it.
    readIgnoreAlpha();
    emit bandsChanged(bands_);
}

// Needs input_ to be set, which callers check first. It signals only when the flag differs from
// the cached one.
void Source::readIgnoreAlpha()
{
    const bool ignore = input_->ignoreAlpha() != 0;
    if (ignore == ignoreAlpha_) return;
    ignoreAlpha_ = ignore;
    emit ignoreAlphaChanged(ignoreAlpha_);
}

// --- data scales ---------------------------------------------------------------------------

bool Source::scaled() const { return input_ && input_->needsScaling(); }

bool Source::needDataScales() const
{
    if (!input_ || !input_->needsScaling() || !input_->needsExplicitScale()) return false;
    // One scale is expected for each output channel: with alpha in use, three counted scales still
    // leave this true and the fourth clears it.
    return input_->dataScaleCount() < (input_->usesAlpha() ? 4 : 3);
}

int Source::setDataScale(int band, double min, double max)
{
    if (std::isnan(min) || std::isnan(max)) {
        showMessage(ErrorService::MessageError, QStringLiteral("Missing data scale values!"));
        return -1;
    }
    if (!input_) return -1;
    // Must be asked before the new scale is written, because afterwards the band would appear to
    // have had one all along.
    const bool hadScale = input_->explicitDataScale(band, nullptr) == 0;
    const int result = input_->setBandDataScale(band, DataRange{min, max});
    double low = 0, high = 0;
    // validRole() has to come before roleName(), which does not check its index. For another band,
    // or a data type without a known range, the failure is reported by the return value alone.
    if (result != 0 && validRole(band) && dataTypeRange(input_->dataType(), &low, &high)) {
        showMessage(ErrorService::MessageError,
                    QStringLiteral("Custom data scale values for <b>%1</b> are out of supported range: <br> "
                                   "<b>%2 - %3</b>.")
                        .arg(roleName(band), QString::number(low, 'g'), QString::number(high, 'g')));
    }
    // Only a band's first scale raises the count. Editing the same band twice counts once, so
    // needDataScales() cannot turn false while other channels still lack a scale.
    if (result == 0 && !hadScale) {
        input_->raiseDataScaleCount();
        emit needDataScalesChanged(needDataScales());
    }
    emit bandsChanged(bands_);
    return result;
}

QVariantList Source::dataScale(int band) const
{
    DataRange range{0, 0};
    // The reset makes the answer 0, 0 whatever a failed read left in the range.
    if (!input_ || input_->dataScale(band, &range) != 0) range = DataRange{0, 0};
    return {range.min, range.max};
}

bool Source::verifyDataScales()
{
    if (!input_) return false;
    return input_->verifyDataScales(errors_ ? errors_->coreError(false) : nullptr) == 0;
}

// --- transparency ----------------------------------------------------------------------------

QString Source::transparency() const
{
    if (!input_) return kNoTransparency;
    QStringList entries;
    if (input_->cutline() && input_->usesCutline() == 1) entries.append(QStringLiteral("Cutline"));
    RgbColor color;
    // Alpha takes precedence over nodata, and the colour is listed only when alpha is unused or
    // ignored. An active cutline with alpha from band 4 reads "Cutline, Alpha band #4".
    if (input_->usesAlpha() && input_->ignoreAlpha() == 0) {
        entries.append(QStringLiteral("Alpha band #%1").arg(input_->sourceBandForChannel(3)));
    } else if (input_->nodata(&color) == 0) {
        entries.append(nodataEntry(color));
    }
    return entries.isEmpty() ? kNoTransparency : entries.join(QStringLiteral(", "));
}

QString Source::embeddedTransparency() const
{
    if (!input_) return kNoTransparency;
    QStringList entries;
    if (input_->embeddedCutline()) entries.append(QStringLiteral("Cutline"));
    RgbColor color;
    if (input_->hasAlpha()) {
        // A one-band palette raster shows 4, the place of alpha among the RGBA channels, instead
        // of the number from alphaBand().
        const int alpha = input_->bandCount() == 1 && input_->hasPalette() ? 4 : input_->alphaBand();
        entries.append(QStringLiteral("Alpha band #%1").arg(alpha));
    } else if (input_->embeddedNodata(&color) == 0) {
        entries.append(nodataEntry(color));
    }
    return entries.isEmpty() ? kNoTransparency : entries.join(QStringLiteral(", "));
}

QColor Source::nodata() const
{
    RgbColor color;
    // White stands for "no nodata colour", so a caller cannot tell it from a nodata colour that
    // really is white.
    if (!input_ || input_->nodata(&color) != 0) return QColor(Qt::white);
    return QColor(color.r, color.g, color.b);
}

void Source::setNodata(const QColor& nodata)
{
    if (!input_) return;
    if (nodata.isValid()) {
        input_->setNodata(RgbColor{nodata.red(), nodata.green(), nodata.blue()});
        // A nodata colour switches alpha off. alphaIgnoredForNodata_ records that it happened
        // here, so clearing the colour later brings alpha back only in that case and keeps an
        // ignore flag that was already set.
        if (!ignoreAlpha_) {
            ignoreAlpha_ = true;
            alphaIgnoredForNodata_ = true;
            input_->setIgnoreAlpha(1);
            emit ignoreAlphaChanged(true);
        }
    } else {
        // An invalid colour, such as a default-constructed QColor, means nodata is to be removed.
        if (alphaIgnoredForNodata_) {
            alphaIgnoredForNodata_ = false;
            input_->unsetIgnoreAlpha();
            ignoreAlpha_ = false;
            emit ignoreAlphaChanged(false);
        }
        input_->unsetNodata();
    }
    emit nodataChanged();
}

void Source::setIgnoreAlpha(bool ignore)
{
    if (ignore == ignoreAlpha_) return;
    ignoreAlpha_ = ignore;
    // The flag is kept and announced even without an input; only the option on the input record is
    // skipped.
    if (input_) input_->setIgnoreAlpha(ignore ? 1 : 0);
    emit ignoreAlphaChanged(ignoreAlpha_);
}

void Source::unsetIgnoreAlpha()
{
    if (input_) input_->unsetIgnoreAlpha();
    ignoreAlpha_ = false;
    emit ignoreAlphaChanged(false);
}

void Source::setEmbeddedTransparency()
{
    if (!input_) return;
    cancelCutlineLoading();  // a cutline still being read is no longer wanted
    input_->unsetNodata();
    input_->unsetApplyCutline();
    input_->unsetCutline();
    input_->unsetChannelBand(3);
    input_->unsetIgnoreAlpha();
    // The null argument makes this a pure test for whether the file carries a nodata value.
    if (input_->embeddedNodata(nullptr) == 0) input_->setNodataEmbedded(1);
    // Has to follow unsetIgnoreAlpha(), so that the channel count rests on the input's own answer
    // and not on the user's earlier choice.
    if (bands_ > 3) input_->setChannelCount(input_->ignoreAlpha() ? 3 : 4);
    emit transparencyChanged();
    ignoreAlpha_ = input_->ignoreAlpha() != 0;
    emit ignoreAlphaChanged(ignoreAlpha_);
    readCutlineState();
    emit transparencyChanged();
}
