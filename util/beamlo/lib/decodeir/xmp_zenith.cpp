// XMP and Zenith recognisers: symbols are burst lengths of many levels.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ir_signal.h"

namespace {
constexpr int kBalanceLimit = 200;  // iterations of the balancing loop

// The bursts that carry nibbles: pairs 0 to count, pair 8 (the separator) left out.
std::vector<float> nibbleBursts(const float *start, int count) {
    std::vector<float> bursts;
    // The count is of bursts, not pairs: 16 bursts run over pairs 0 to 16 and read 34 durations
    // from start.
    for (int p = 0; static_cast<int>(bursts.size()) < count; ++p)
        if (p != 8)
            bursts.push_back(start[2 * p] + start[2 * p + 1]);
    return bursts;
}

// found stays false when a burst rounds to more than 22 units already at the starting scale; err
// is the largest upward deviation, without the bonus used in the search.
struct ScaleFit {
    double scale = 0, err = 0;
    bool found = false;
};

// Nearest integer and its deviation at scale s.
double deviation(double d, double s) { return d * s - std::floor(d * s + 0.5); }

// Searches the time unit that puts every burst nearest a whole number of
// units (6.5 to 22.5), preferring scales at which the halves check.
ScaleFit fitScale(const std::vector<float> &bursts, float b1) {
    ScaleFit fit;
    double best = 1.0;
    // The search only moves upwards from the scale at which b1 is 6.51 units, just enough to round
    // to 7, the length of nibble 0.
    double s = 6.51 / b1;
    int n = static_cast<int>(bursts.size());
    for (;;) {
        double bonus = 0, next = 1e30;
        int sums[2] = {0, 0};
        bool tooLong = false;
        for (int i = n - 1; i >= 0; --i) {
            double d = bursts[static_cast<size_t>(i)];
            int u = static_cast<int>(std::floor(d * s + 0.5));
            if (u > 22) {
                tooLong = true;
                break;
            }
            // A burst is its nibble plus 7 units, so eight of them add 56, which leaves 8 modulo
            // 16. Taking 8 off the sum therefore tests whether the nibbles add up to a multiple of
            // 16.
            sums[i < 8 ? 0 : 1] += u;
            // The smallest scale at which some burst rounds one unit higher. Below it the whole
            // numbers stay the same, so one balanced scale per stretch is enough.
            next = std::min(next, (u + 0.501) / d);
        }
        if (tooLong || next <= s)
            break;
        // The first half always has 8 bursts; the second is complete at 16.
        if (Signal::mod16(sums[0] - 8) == 0)
            bonus -= 0.05;
        if (n == 16 && Signal::mod16(sums[1] - 8) == 0)
            bonus -= 0.05;
        double ePlus = 0, eMinus = 0, dMinus = 0;
        auto measure = [&] {
            ePlus = eMinus = 0;
            for (float d : bursts) {
                double e = deviation(d, s);
                ePlus = std::max(ePlus, e);
                if (e < eMinus) {
                    eMinus = e;
                    dMinus = d;
                }
            }
        };
        measure();
        // Raises the scale until the worst deviations upwards and downwards match. The smallest
        // raise that brings a burst level with the minimum is taken: 0.1 at length 1000 against
        // -0.3 at 2000 gives 0.2 / 3000, and both then stand at 0.167. Another burst may now hold
        // the minimum, hence the loop.
        for (int k = 0; k < kBalanceLimit && ePlus + eMinus < -0.0001; ++k) {
            double raise = 1e30;
            for (float d : bursts)
                raise = std::min(raise, (-deviation(d, s) - eMinus) / (d + dMinus));
            s += raise;
            measure();
        }
        double score = ePlus + bonus;
        // Each half that checks is worth 0.05, so a deviation of 0.20 with both halves right beats
        // 0.12 with none. Equal scores keep the smaller scale.
        if (score < best) {
            best = score;
            fit.scale = s;
            fit.err = ePlus;
            fit.found = true;
        }
        // The added step makes s grow on each pass even if balancing has already reached next, so
        // the search comes to an end.
        s = std::max(next, s + 1e-12);
    }
    return fit;
}

// Histograms by nibble value. The values are used as indexes, so N and P must lie in 0 to 15
// before a recount.
struct Counts {
    int all[16] = {}, first[16] = {}, second[16] = {}, partner[16] = {};
};

// A value out of range counts as unusable, so callers may pass a computed -1 or 16.
bool inNeither(const Counts &h, int v) { return v >= 0 && v < 16 && h.all[v] == 0 && h.partner[v] == 0; }
}  // namespace

// Reads the nibbles at the fitted scale, looks for a partner frame, then tries repairs in order,
// each updating the sums the next one tests. What meets neither the XMP nor the Velodyne rules is
// reported as raw digits.
void Signal::tryXMP() {
    bool endForm = nFrameL > 18;
    if (!((nFrameL >= 16 && nFrameL <= 18) || nFrameL == 25 || nFrameL == 26))
        return;
    if (!(framed(3 * B2()) && framed(8000) && off(8) >= 3 * B2() && off(8) >= 8000 && b1() >= 3 * onMax() &&
          onMax() <= 300 && b1() > 0))
        return;
    // Two pairs of a plain frame are not counted as nibbles, ten in the end form: lengths 18 and
    // 26 both give 16, length 16 gives 14.
    int n = endForm ? nFrameL - 10 : nFrameL - 2;
    std::vector<float> bursts = nibbleBursts(pFrameStart, n);
    ScaleFit fit = fitScale(bursts, b1());
    if (!fit.found)
        return;
    double scale = fit.scale;
    setPending(1, nFrameL);
    // The rounding of the fit less 7: 7 units give 0, 22 give 15, and 10.2 units give floor(3.7) =
    // 3.
    auto nibble = [scale](double d) { return static_cast<int>(std::floor(d * scale - 6.5)); };
    int N[16] = {}, P[16] = {};
    for (int i = 0; i < n; ++i)
        N[i] = nibble(bursts[static_cast<size_t>(i)]);

    // Partner frame
    int k = 0, m = 0;
    float *scanStart = endForm ? pFrameGap - 17 : pFrameGap + 1;
    float *scanEnd = nullptr;
    if (scanStart >= pDurs) {
        // Outside the end form the scan starts past offset 17, the space of the partner's
        // separator, which would otherwise pass for the end of the frame.
        long skip = endForm ? 1 : 18;
        for (float *q = scanStart + skip; q < pDursEnd; ++q) {
            if ((q - pDurs) % 2 == 1 && *q > 3 * B2() && *q > 8000) {
                scanEnd = q;
                break;
            }
        }
    }
    if (scanEnd) {
        // A plain partner whose end lies at offset 35 has 37 / 2 = 18 pairs and so 16 nibbles.
        m = static_cast<int>((scanEnd - scanStart) + 2) / 2;
        k = std::min(m - 2, 16);
        if (m < 16 || scanStart[17] <= 3 * B2()) {
            k = 0;
        } else {
            std::vector<float> partner = nibbleBursts(scanStart, k);
            for (int j = 0; j < k; ++j)
                P[j] = nibble(partner[static_cast<size_t>(j)]);
            if (endForm && m >= 18 && m <= 26) {
                if (*scanEnd < 2 * fLongest) {
                    k = m - 10;
                } else {
                    while (k >= 14 && !std::equal(P + k - 4, P + k, N + n - 4))
                        --k;
                }
                if (k < 14)
                    k = 0;
            }
        }
    }

    Counts h;
    // Must follow each change to N, P, n or k, because the repairs below choose values by these
    // counts.
    auto recount = [&] {
        h = Counts();
        for (int i = 0; i < n; ++i) {
            ++h.all[N[i]];
            ++(i < 8 ? h.first : h.second)[N[i]];
        }
        for (int j = 0; j < k; ++j)
            ++h.partner[P[j]];
    };
    for (int i = 0; i < n; ++i)
        if (N[i] < 0 || N[i] > 15)
            return;
    // One bad partner nibble discards the whole partner, and k = 0 also ends the loop; a bad
    // nibble in the frame itself gives up above.
    for (int j = 0; j < k; ++j)
        if (P[j] < 0 || P[j] > 15)
            k = 0;
    recount();
    bool rec = false, cor = false, cal = false, cal2 = false;
    int rep = -1;
    auto sum = [](const int *v, int from, int to) {
        int total = 0;
        for (int i = from; i < to; ++i)
            total += v[i];
        return mod16(total);
    };
    if (k > 0) {
        // With no 8 in either frame the partner is taken to have lost nibble 10. The tail moves up
        // one place and the 8 that later checks demand there is put back.
        if (h.all[8] == 0 && h.partner[8] == 0 && k < 16) {
            std::memmove(P + 11, P + 10, sizeof(int) * static_cast<size_t>(std::min(k, 15) - 10));
            P[10] = 8;
            ++k;
            recount();
        }
        int s1 = sum(N, 8, n), s2 = sum(P, 8, k);
        if (k == 16 && P[10] == 8 && (n == 15 || (n == 16 && s1 != 0))) {
            if (n == 16) {
                // rep is settled before any copy from the partner, since that brings in P[10] = 8
                // and loses the 0 that marks a repeat.
                rep = N[10] == 0;
                int v = P[9] ^ 8;
                // Nibble 9 of a repeat is expected 8 away from the partner's. With P[9] = 4, N[9]
                // = 13 and a sum of 1, taking the 1 off gives 12, which is 4 ^ 8, so 12 is
                // accepted.
                if (rep && (s1 == 1 || s1 == 15) && s2 == 0 && mod16(N[9] - s1) == v && v > 8 && inNeither(h, v) &&
                    h.all[N[9]] == 1 && h.partner[N[9]] == 0) {
                    N[9] = v;
                    recount();
                    s1 = 0;
                    rec = true;
                }
            } else {
                // With one nibble lost, the 0 has either slipped down to place 9, leaving the
                // value P[9] ^ 8 unseen, or stands in place 10 with N[9], less the error s1, 8
                // away from P[9].
                rep = (N[9] == 0 && h.all[P[9] ^ 8] == 0) || (N[10] == 0 && mod16(N[9] - P[9] - s1) == 8);
            }
            if (s1 != 0 && (s2 == 0 || (n == 16 && rep && P[9] < N[9]))) {
                std::copy(P + 8, P + 16, N + 8);
                n = 16;
                rec = true;
                recount();
            }
        }
    }

    int c1 = sum(N, 0, 8), c2 = sum(N, 8, n);
    // Nibble 3 misread by one
    if (n == 16 && (c1 == 15 || c1 == 1)) {
        // A sum of 15 is one short, so a 14 in nibble 3 becomes 15. A sum of 1 is one over, so
        // nibble 3 keeps its 15 and the other 15 of the half drops to 14.
        int t = c1 == 15 ? 15 : 14;
        if (N[3] == (t ^ 1) && h.first[t ^ 1] == 2 && inNeither(h, t)) {
            if (c1 == 15) {
                N[3] = 15;
            } else {
                for (int i = 0; i < 8; ++i)
                    if (i != 3 && N[i] == 15) {
                        N[i] = 14;
                        break;
                    }
            }
            cor = true;
            c1 = 0;
            recount();
        }
    }
    // A duplicated value above 8 read one off
    auto inRange = [](int c) { return c == 0 || c == 1 || c == 15; };
    if (n == 16 && inRange(c1) && inRange(c2) && !(c1 == 0 && c2 == 0) && (c1 == 0 || c2 == 0 || c1 == c2)) {
        for (int v = 15; v >= 9; --v) {
            if (h.all[v] <= 1 && h.partner[v] <= 1)
                continue;
            // The last four nibbles read 0 0 v v or v v 0 0; only then may a value found twice in
            // the second half be changed.
            bool pairShape = h.second[v] == 2 && N[12] == N[13] && N[14] == N[15] &&
                             ((N[12] == 0 && N[14] == v) || (N[14] == 0 && N[12] == v));
            int halfSum = -1;
            if (c2 != 0 && (h.second[v] == 1 || pairShape))
                halfSum = c2;
            else if (c1 != 0 && h.first[v] == 1)
                halfSum = c1;
            // A half that is one short needs v + 1, one that is over needs v - 1: with v = 12 and
            // a sum of 15 the candidate is 13, used only if neither frame contains it.
            int t = halfSum == 15 ? v + 1 : halfSum == 1 ? v - 1 : -1;
            if (t < 0 || t >= 16 || !inNeither(h, t))
                continue;
            if (h.first[v] == 1 && c1 == mod16(v - t)) {
                for (int i = 0; i < 8; ++i)
                    if (N[i] == v) {
                        N[i] = t;
                        break;
                    }
                cor = true;
                c1 = 0;
            } else if (h.second[v] > 0 && c2 == mod16(v - t)) {
                // Going backwards, only the last v changes. If the half held two, the choice
                // between them is not certain, and cal is set instead of cor.
                for (int i = n - 1; i >= 8; --i)
                    if (N[i] == v) {
                        N[i] = t;
                        break;
                    }
                (h.second[v] == 1 ? cor : cal) = true;
                c2 = 0;
            }
            recount();
        }
    }
    // A lost nibble rebuilt from the partner
    if (n == 15 && k == 15 && N[8] == P[8] && P[8] == N[0] && (N[10] == 0 || N[10] == 8) && P[10] == 8 &&
        N[11] == P[11] && P[11] == N[2] && std::equal(N + 12, N + 15, P + 12)) {
        // The values that would bring each frame's second half to a multiple of 16: a known sum of
        // 5 gives 11.
        int a = mod16(-sum(N, 8, 15)), b = mod16(-sum(P, 8, 15));
        bool aUsable = inNeither(h, a), bUsable = inNeither(h, b);
        int v = -1;
        if (a == b && aUsable)
            v = a;
        else if (a != b && aUsable != bUsable)
            v = aUsable ? a : b;
        else if (a != b && aUsable && bUsable)
            v = N[9] < P[9] ? a : b;
        if (v >= 0) {
            // The zero pair shows where the nibble is missing: 0 0 x becomes 0 0 x v, and x 0 0
            // becomes x v 0 0.
            if (N[12] == 0 && N[13] == 0) {
                N[15] = v;
                cal = true;
            }
            if (N[13] == 0 && N[14] == 0) {
                N[15] = 0;
                N[13] = v;
                cal = true;
            }
            if (cal) {
                // If the partner's value was chosen, nibble 9 takes up the difference, so the half
                // still sums to 0: with a = 11 and v = 10 it rises by one.
                N[9] = mod16(N[9] + a - v);
                n = 16;
                c2 = 0;
                recount();
            }
        }
    }
    // Two missing nibbles are filled with zeros, which leave the sum at 0, so c2 remains valid.
    if (n == 14 && c2 == 0 && h.all[0] == 0 && N[10] == 8) {
        N[14] = N[15] = 0;
        n = 16;
        cal2 = true;
        recount();
    }
    if (N[3] != 15 && N[3] != 14)
        return;

    auto addMisc = [this](const char *text) { pMisc[0] ? appendMisc(" %s", text) : setMisc("%s", text); };
    bool named = false;
    if (c1 == 0 && c2 == 0 && n == 16 && N[3] == 15 && N[8] == N[0] &&
        (N[10] == 0 || N[10] == 1 || N[10] == 8 || N[10] == 9) && N[11] == N[2]) {
        if (rep < 0)
            rep = N[10] == 0;
        bool finalFrame = N[10] == 9 || xmpFinalFrameFollows(rep, k, m, endForm, scale, N, P);
        // Without a final frame, the longer framing, the end form or a P[10] of at least 9, the
        // frame stays unnamed and the text gathered so far is dropped.
        if (!finalFrame && !framed(2 * fLongest) && !endForm && P[10] < 9) {
            pMisc[0] = 0;
            return;
        }
        int oem = 16 * N[4] + N[5], obc1 = 16 * N[12] + N[13], obc2 = 16 * N[14] + N[15];
        *pDevice = 16 * N[6] + N[7];
        *pSubDevice = 16 * N[0] + N[2];
        setProtocol("XMP");
        if (finalFrame)
            addMisc("With Final Frame.");
        // 0x44, from nibbles 4 and 4, is the usual OEM and is left out of the text.
        if (oem != 0x44) {
            char text[32];
            std::snprintf(text, sizeof text, "OEM = %d", oem);
            addMisc(text);
        }
        // The suffix tells which OBC byte is zero: -2 for the first, -1 for the second, and both
        // zero give "XMP-1/2".
        if (obc1 == 0 && obc2 != 0) {
            *pOBC = pHex[0] = obc2;
            appendProtocol("-2");
        } else {
            *pOBC = pHex[0] = obc1;
            if (obc2 == 0) {
                appendProtocol("-1");
            } else {
                char text[48];
                std::snprintf(text, sizeof text, "OBC2 = %d Hex2 = %02X", obc2, obc2);
                addMisc(text);
            }
            if (obc1 == 0)
                appendProtocol("/2");
        }
        bXmpRun = 1;
        if (rep == 0) {
            nRepeatKind = nRepeatKind2 = 1;
        } else {
            nRepeatKind = 4;
        }
        // Reads the kind set just above, so it must come after it: 1 becomes 5 and 4 becomes 6.
        if (finalFrame)
            nRepeatKind = nRepeatKind == 4 ? 6 : 5;
        named = true;
    }

    bool endFlag = endForm;
    if (endFlag || rec || cor || cal || cal2) {
        std::string flags;
        for (auto [set, text] : {std::pair<bool, const char *>{endFlag, "End"}, {rec, "Rec"}, {cor, "Cor"},
                                 {cal, "Cal"}, {cal2, "Cal2"}})
            if (set)
                flags += (flags.empty() ? "" : ", ") + std::string(text);
        pMisc[0] ? appendMisc(" (%s)", flags.c_str()) : setMisc("(%s)", flags.c_str());
    }
    // Placed after the flags so that a named frame also shows which repairs were made.
    if (named)
        return;
    // Here each half sums to 7 instead of 0, so a frame cannot meet both this rule and the XMP
    // one.
    if (c1 == 7 && c2 == 7 && n == 16 && N[0] == N[8] && N[2] == N[10] && N[3] == 15 && N[11] == 15 &&
        N[4] == N[12] && N[6] == N[14] && N[7] == N[15]) {
        setProtocol("Velodyne");
        *pOBC = 16 * N[6] + N[7];
        *pDevice = N[4];
        *pSubDevice = 16 * N[0] + N[2];
        return;
    }
    char digits[17] = {};
    for (int i = 0; i < n; ++i)
        digits[i] = "0123456789ABCDEF"[N[i]];
    // A scale of 0.0073 and an error of 0.042 give "XMP:137.042-" and the digits; the zeroed array
    // ends the string after n of them.
    setProtocol("XMP:%d.%03d-%s", static_cast<int>(1 / scale + 0.5), static_cast<int>(fit.err * 1000 + 0.5), digits);
    if (c1 == 0)
        bXmpRun = 1;
}

// Whether a final frame follows the message: compares the base frame (this
// one, or the partner when the frame repeats) with the frame one span later
// and reads the three nibbles after the first difference.
bool Signal::xmpFinalFrameFollows(int rep, int k, int m, bool endForm, double scale, const int *N, const int *P) {
    if (rep && k == 0)
        return false;
    const float *base = rep ? (endForm ? pFrameGap - 17 : pFrameGap + 1) : pFrameStart;
    // Counted in pairs: a partner of 18 pairs with 16 nibbles gives 16 + 1 + 1 = 18, so the other
    // frame lies 36 durations on.
    int span = rep ? k + 1 + (m < 19 ? 1 : 0) : 17 + (endForm ? 0 : 1);
    const float *other = base + 2 * span;
    auto nibbleAt = [scale](const float *pair) {
        return static_cast<int>(std::floor((pair[0] + pair[1]) * scale - 6.5));
    };
    int diff = -1;
    for (int j = 0; other + 2 * j + 1 < pDursEnd; ++j) {
        if (endForm && j == 8)
            continue;  // the separator
        // Two long spaces count as equal whatever their exact lengths, so separators and gaps are
        // not taken for the first difference.
        if (base[2 * j + 1] > 8000 && other[2 * j + 1] > 8000)
            continue;
        if (nibbleAt(base + 2 * j) != nibbleAt(other + 2 * j)) {
            diff = j;
            break;
        }
    }
    // The difference must lie past pair 8, with three whole pairs left to read; this also keeps
    // the look back by five durations inside the frame.
    if (diff < 0 || 2 * diff <= 17 || other + 2 * diff + 6 > pDursEnd)
        return false;
    const float *at = other + 2 * diff;
    int a1 = nibbleAt(at), a2 = nibbleAt(at + 2), a3 = nibbleAt(at + 4);
    // Nibble 10 rises from 8 to 9 in a final frame, so nibble 9 must fall by one to keep the sum:
    // 5 becomes 4, and 0 becomes 15.
    int v = mod16((rep ? P[9] : N[9]) - 1);
    auto absent = [&](int value) {
        for (int i = 0; i < 16; ++i)
            if (N[i] == value || (i < k && P[i] == value))
                return false;
        return true;
    };
    bool threeBack = at[-3] > 8000, fiveBack = at[-5] > 8000;
    // The separator's distance tells which nibble differs: three back means nibble 9, five back
    // nibble 10. The last case allows for one of the two being lost, so the following nibbles come
    // one place earlier.
    return (threeBack && a1 == v && P[11] == a3) || (fiveBack && a1 == 9 && P[11] == a2 && P[12] == a3) ||
           (((a1 == 9 && absent(v)) || (a1 == v && absent(9))) && threeBack && P[11] == a2 && P[12] == a3);
}

void Signal::tryZenith() {
    // One or two lead pairs come first, then three pairs for each bit: 16 pairs are one lead pair
    // and 5 bits.
    int r = nFrameL % 3;
    if (nFrameL < 16 || !framed(4 * offMax()) || (r != 1 && r != 2))
        return;
    if (r == 1 && off(0) < 0.8181818f * B1())
        return;
    if (r == 2 && !(off(1) >= 0.6545454f * B1() && B1() >= 0.9f * (burst(0) + burst(1))))
        return;
    if (offMax() < 6 * onMax() || nFrameL / 3 > 128)
        return;
    cleanup();
    for (int p = r; p + 2 <= nFrameL - 1; p += 3) {
        float a = burst(p), b = burst(p + 1), c = burst(p + 2);
        // A 1 is a short burst followed by two long ones; otherwise the second burst must be the
        // short one. A 0 stores nothing and only advances nBit.
        if (a <= b) {
            if (!(b > 4 * a && c > 0.9f * b + a))
                return;
            putBitMsb(nBit);
        } else if (!(c > 4 * b)) {
            return;
        }
        ++nBit;
    }
    *pDevice = nBit;
    *pSubDevice = r - 1;
    *pOBC = cBits[0];
    if (nBit < 8) {
        setPending(1, nFrameL);
        // The bits sit at the top of the byte: five bits 10110 are stored as 0xB0, giving hex 0x58
        // and OBC 0xB0 >> 3 = 22. A second lead pair adds 0x80 to the hex.
        pHex[0] = cBits[0] / 2;
        *pOBC = cBits[0] >> (8 - nBit);
        if (*pSubDevice != 0)
            pHex[0] += 0x80;
    } else if (nBit > 8) {
        setMisc("E=%X", cBits[1]);
        // Byte j is printed only if more than 8 * j bits were read: 16 bits stop after cBits[1],
        // 17 bits also show cBits[2].
        for (int j = 2; nBit - 8 * (j - 1) > 8; ++j)
            appendMisc(".%X", cBits[j]);
    }
    setProtocol("Zenith");
}
