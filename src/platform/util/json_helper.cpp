/*
 * Converts rectangles and paths to and from NQJson. A rectangle is written as an object with Left,
 * Top, Right and Bottom, and is read back from such an object or from a four-number array. A path
 * becomes a Data string of M, L, B and C commands with space-separated numbers, plus a PointCount
 * member. Non-finite coordinates are written as 0 and refused when read, and both readers leave
 * their output untouched on failure.
 */
#include <ravuzudez/nq_json.h>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// One order serves both the object member names and the positions in the four-element array form.
const char* const kRectKeys[4] = {"Left", "Top", "Right", "Bottom"};

// Appends a space and the shortest text that reads back as the same float, so 1.5f adds " 1.5" and
// an infinity adds " 0". Every float's shortest form fits in the 32-byte buffer.
void AppendCoord(float v, std::string& out) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, std::isfinite(v) ? v : 0.0f);
    out += ' ';
    out.append(buf, res.ptr);
}

// Reads the next number of an abbreviated path; false at the end or on something else.
bool NextNumber(const char*& p, const char* end, float& value) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == ',')) ++p;
    if (p == end) return false;
    auto res = std::from_chars(p, end, value);
    if (res.ec != std::errc() || !std::isfinite(value)) return false;
    p = res.ptr;
    return true;
}

}  // namespace

NQSharedPtr<NQJson> NQJsonHelper::FromRectF(const CCA_GRect& rect) {
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    const float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    for (int i = 0; i < 4; ++i) json->SetFloat(kRectKeys[i], values[i]);
    return json;
}

bool NQJsonHelper::ToRectF(const NQSharedPtr<const NQJson>& json, CCA_GRect& rect) {
    if (!json) return false;
    float values[4];
    for (int i = 0; i < 4; ++i) {
        // An object is looked up by name; an array must hold exactly four items, read by position;
        // any other kind gives a null item and the read fails.
        NQSharedPtr<const NQJson> v = json->IsObject()                       ? json->GetMember(kRectKeys[i])
                                      : json->IsArray() && json->Size() == 4 ? json->At(i)
                                                                             : nullptr;
        if (!v || !v->IsNumber()) return false;
        double d = v->AsDouble();
        if (!std::isfinite(d)) return false;
        values[i] = static_cast<float>(d);
    }
    // rect is assigned only after all four numbers have passed, so a failed read leaves it as it
    // was.
    rect = CCA_GRect(values[0], values[1], values[2], values[3]);
    return true;
}

// Worked example: MoveTo(0,0) then LineTo(10,0) marked closed gives "M 0 0 L 10 0 C". A Bezier
// point and the two points after it become one B command with six numbers; with fewer than two
// points after it, it is written as L. ToPath reads only Data, not PointCount.
NQSharedPtr<NQJson> NQJsonHelper::FromPath(const CCA_Path& path) {
    std::string data;
    const std::vector<CCA_PathPoint>& points = path.GetPoints();
    for (size_t i = 0; i < points.size(); ++i) {
        const CCA_PathPoint& p = points[i];
        if (p.type == CA_PATH_BEZIERTO && i + 2 < points.size()) {
            data += data.empty() ? "B" : " B";
            for (size_t k = 0; k < 3; ++k) {
                AppendCoord(points[i + k].x, data);
                AppendCoord(points[i + k].y, data);
            }
            i += 2;
        } else {
            data += data.empty() ? "" : " ";
            data += p.type == CA_PATH_MOVETO ? 'M' : 'L';
            AppendCoord(p.x, data);
            AppendCoord(p.y, data);
        }
        // After a curve, i names its last point, so the close flag comes from that point.
        if (points[i].close) data += " C";
    }
    NQSharedPtr<NQJson> json = NQJsonFactory::CreateObject();
    json->SetString("Data", data.c_str());
    json->SetInt("PointCount", path.GetPointCount());
    return json;
}

bool NQJsonHelper::ToPath(const NQSharedPtr<const NQJson>& json, CCA_Path& path) {
    if (!json || !json->IsObject()) return false;
    NQSharedPtr<const NQJson> member = json->GetMember("Data");
    if (!member || !member->IsString()) return false;
    CCA_String text = member->AsString();
    const char* p = text.c_str();
    const char* end = p + text.GetLength();
    // Commands build a separate path, so path changes only when the whole text parses.
    CCA_Path result;
    while (true) {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
        if (p == end) break;
        char op = *p++;
        float v[6];
        // Number of values each command takes: M and L two, B six, C none; any other letter fails
        // the parse. NextNumber also accepts commas between numbers.
        int need = op == 'M' || op == 'L' ? 2 : op == 'B' ? 6 : op == 'C' ? 0 : -1;
        if (need < 0) return false;
        for (int k = 0; k < need; ++k)
            if (!NextNumber(p, end, v[k])) return false;
        if (op == 'M') result.MoveTo(v[0], v[1]);
        if (op == 'L') result.LineTo(v[0], v[1]);
        if (op == 'B') result.CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
        if (op == 'C') result.ClosePath();
    }
    path = result;
    return true;
}
