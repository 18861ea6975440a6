#include "weather/WorldOutline.h"

#include <cmath>

#include "platform/FileSystem.h"
#include "weather/Joined.h"

namespace tw::weather {

namespace {

class Bytes {
public:
    explicit Bytes(std::string_view b) : b_(b) {}
    bool Take(size_t n, const unsigned char*& at) {
        if (b_.size() - pos_ < n) return false;
        at = reinterpret_cast<const unsigned char*>(b_.data()) + pos_;
        pos_ += n;
        return true;
    }
    bool U16(int& v) {
        const unsigned char* p = nullptr;
        if (!Take(2, p)) return false;
        v = p[0] | p[1] << 8;
        return true;
    }
    bool I16(int& v) {
        if (!U16(v)) return false;
        if (v >= 0x8000) v -= 0x10000;
        return true;
    }
    bool I8(int& v) {
        const unsigned char* p = nullptr;
        if (!Take(1, p)) return false;
        v = p[0] >= 0x80 ? p[0] - 0x100 : p[0];
        return true;
    }
    size_t Left() const { return b_.size() - pos_; }

private:
    std::string_view b_;
    size_t pos_ = 0;
};

bool OnGlobe(int lon, int lat) {
    return lon >= -1800 && lon <= 1800 && lat >= -900 && lat <= 900;
}

double Wrap(double lon) {
    while (lon > 180) lon -= 360;
    while (lon < -180) lon += 360;
    return lon;
}

}  // namespace

[[gnu::noinline]] bool ReadWorldOutline(std::string_view bytes, WorldOutline& outline,
                                        std::string& why) {
    outline = {};
    if (bytes.size() < 11 || bytes.substr(0, 5) != std::string_view("TWOL\x01", 5)) {
        why = "world.dat is no outline file of version 1";
        return false;
    }
    std::uint32_t hash = 2166136261u;
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
    const auto* end = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
    const std::uint32_t stored =
        end[0] | end[1] << 8 | end[2] << 16 | static_cast<std::uint32_t>(end[3]) << 24;
    if (hash != stored) {
        why = "world.dat is damaged (its check does not match)";
        return false;
    }
    Bytes in(bytes.substr(5, bytes.size() - 9));
    WorldOutline read;
    int rings = 0;
    in.U16(rings);
    for (int r = 0; r < rings; ++r) {
        int count = 0, lon = 0, lat = 0;
        // What is wrong in this ring, named with its number.
        const auto fault = [&](const char* what) {
            why = Formatted("world.dat %s in ring %d", what, r + 1);
            return false;
        };
        if (!in.U16(count) || !in.I16(lon) || !in.I16(lat) || count < 1)
            return fault("is cut short");
        // The ring is read in its place: a fault drops the whole outline anyway.
        std::vector<OutlinePoint>& ring = read.rings.emplace_back(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            if (i > 0) {
                int dx = 0, dy = 0;
                if (!in.I8(dx) || (dx == -128 ? !in.I16(lon) || !in.I16(lat) : !in.I8(dy)))
                    return fault("is cut short");
                if (dx != -128) {
                    lon += dx;
                    lat += dy;
                }
            }
            if (!OnGlobe(lon, lat)) return fault("has a point off the globe");
            ring[static_cast<size_t>(i)] = {static_cast<std::int16_t>(lon),
                                            static_cast<std::int16_t>(lat)};
        }
    }
    if (in.Left() != 0) {
        why = "world.dat has bytes after its last ring";
        return false;
    }
    outline = std::move(read);
    return true;
}

bool LoadWorldOutline(const std::string& path, WorldOutline& outline, std::string& why) {
    std::string bytes;
    if (!readWholeFile(path, bytes)) {
        outline = {};
        why = "world.dat cannot be read";
        return false;
    }
    return ReadWorldOutline(bytes, outline, why);
}

MapPoint MapView::ToPixel(double lat, double lon) const {
    double east = lon - west;
    while (east < 0) east += 360;
    while (east > 360) east -= 360;
    return {static_cast<int>(std::lround(east * width / 360.0)),
            static_cast<int>(std::lround((90 - lat) * height / 180.0))};
}

void MapView::ToDegrees(int x, int y, double& lat, double& lon) const {
    const double fx = x < 0 ? 0 : x > width ? width : x;
    const double fy = y < 0 ? 0 : y > height ? height : y;
    lat = 90 - fy * 180.0 / height;
    lon = Wrap(west + fx * 360.0 / width);
}

std::vector<MapRect> MapView::AreaBoxes(const GribArea& area) const {
    const MapPoint nw = ToPixel(area.north, area.west);
    const int span = static_cast<int>(std::lround(area.LonSpan() * width / 360.0));
    const int top = nw.y;
    const int bottom = ToPixel(area.south, area.west).y;
    // The west edge at the map's right edge belongs at its left.
    const int left = nw.x >= width ? nw.x - width : nw.x;
    if (left + span <= width) return {{left, top, left + span, bottom}};
    return {{left, top, width, bottom}, {0, top, left + span - width, bottom}};
}

GribArea MapView::AreaOfDrag(int x0, int y0, int x1, int y1) const {
    double latA = 0, lonA = 0, latB = 0, lonB = 0;
    ToDegrees(x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, latA, lonA);
    ToDegrees(x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0, latB, lonB);
    GribArea a;
    a.north = static_cast<int>(std::ceil(latA));
    a.south = static_cast<int>(std::floor(latB));
    a.west = static_cast<int>(std::floor(lonA));
    a.east = static_cast<int>(std::ceil(lonB));
    if (a.west < -180) a.west += 360;
    if (a.east > 180) a.east -= 360;
    return a;
}

double CentredWest(const GribArea& area) {
    return Wrap(area.west + area.LonSpan() / 2.0) - 180;
}

}  // namespace tw::weather
