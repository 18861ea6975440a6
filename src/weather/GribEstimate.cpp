#include "weather/GribEstimate.h"

#include <cmath>

#include "weather/Joined.h"

namespace tw::weather {

namespace {

std::int64_t Even(std::int64_t n) {
    return n + (n & 1);
}

std::int64_t Kilobytes(std::int64_t bytes) {
    const std::int64_t kb = (bytes + 512) / 1024;
    return kb < 1 ? 1 : kb;
}

}  // namespace

std::int64_t Grib1MessageBytes(std::int64_t points, int bits, bool bitmapped, std::int64_t packed) {
    const std::int64_t values = bitmapped ? packed : points;
    std::int64_t bytes = 8 + 28 + 32 + 4;
    if (bitmapped) bytes += Even(6 + (points + 7) / 8);
    bytes += Even(11 + (values * bits + 7) / 8);
    return bytes;
}

std::int64_t GridPoints(const GribRequest& r) {
    if (r.latStep <= 0 || r.lonStep <= 0) return 0;
    const std::int64_t rows = std::int64_t(r.area.LatSpan()) * kMilli / r.latStep + 1;
    const std::int64_t columns = std::int64_t(r.area.LonSpan()) * kMilli / r.lonStep + 1;
    return rows > 0 ? rows * columns : 0;
}

SizeEstimate EstimateGrib(const GribRequest& request, const WeatherData& data,
                          const LearnedBits* learned) {
    SizeEstimate estimate;
    const WeatherModel* model = data.Model(request.model);
    if (!model) return estimate;
    const std::int64_t points = GridPoints(request);
    const std::int64_t sea = points - std::llround(double(points) * data.landFraction);
    const std::int64_t hours = std::int64_t(request.times.Count());
    for (const std::string& code : request.params) {
        const WeatherParam* param = model->Param(code);
        if (!param) continue;
        int bits = param->bits;
        if (learned) {
            if (int known = learned->Bits(model->name, param->code); known > 0) bits = known;
        }
        const std::int64_t one = Grib1MessageBytes(points, bits, param->seaOnly, sea);
        estimate.gribBytes += one * std::int64_t(param->numbers.size()) * hours;
    }
    estimate.mailBytes = MailBytes(estimate.gribBytes);
    return estimate;
}

std::int64_t MailBytes(std::int64_t bytes) {
    const std::int64_t chars = (bytes + 2) / 3 * 4;
    const std::int64_t lines = (chars + 75) / 76;
    return chars + 2 * lines + kMailHeadBytes;
}

std::string SizeText(const SizeEstimate& estimate) {
    return Formatted("About %D KB (%D KB as mail)",
                     static_cast<long long>(Kilobytes(estimate.gribBytes)),
                     static_cast<long long>(Kilobytes(estimate.mailBytes)));
}

}  // namespace tw::weather
