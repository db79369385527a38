// The rays of the tunnel's angle codes 129..191, for render/tunnel_tables.cpp
// (which says what they are for): the ray of code FIRST_RAY + i lies at
// angle = TABLE_PI * ((FIRST_RAY + i) / 128 - 1), TABLE_PI being pi through
// single precision, and
//   slope  = (int64_t)(tan(angle) * 2^32 + 0.5)
//   window = (uint32_t)((400 * 1e-7 / cos(angle) + 1e-7) * 2^32) + 1
// both in units of 2^-32. Written out rather than worked out at start-up,
// where the handheld's tan and cos, without an FPU, took about a quarter of
// a million instructions. TunnelTest.CodeRaysFollowTheirFormula works them
// out again.
#pragma once

#include <stdint.h>

const int FIRST_RAY = 129;
const int RAY_COUNT = 63;

struct CodeRay {
    int64_t slope;    // tan(angle)
    uint32_t window;  // half-width of the unsure stretch along a row
};

constexpr CodeRay CODE_RAYS[RAY_COUNT] = {
    {105435532ll, 172280u},
    {210998219ll, 172436u},
    {316815830ll, 172695u},
    {423017368ll, 173060u},
    {529733705ll, 173530u},
    {637098233ll, 174108u},
    {745247543ll, 174796u},
    {854322137ll, 175594u},
    {964467186ll, 176507u},
    {1075833333ll, 177536u},
    {1188577560ll, 178686u},
    {1302864124ll, 179959u},
    {1418865584ll, 181361u},
    {1536763918ll, 182895u},
    {1656751757ll, 184567u},
    {1779033759ll, 186384u},
    {1903828125ll, 188350u},
    {2031368309ll, 190475u},
    {2161904929ll, 192765u},
    {2295707924ll, 195230u},
    {2433069002ll, 197880u},
    {2574304416ll, 200725u},
    {2719758139ll, 203777u},
    {2869805500ll, 207051u},
    {3024857361ll, 210560u},
    {3185364960ll, 214321u},
    {3351825503ll, 218353u},
    {3524788705ll, 222676u},
    {3704864417ll, 227314u},
    {3892731610ll, 232292u},
    {4089148972ll, 237640u},
    {4294967484ll, 243390u},
    {4511145428ll, 249580u},
    {4738766384ll, 256251u},
    {4979060940ll, 263452u},
    {5233433055ll, 271238u},
    {5503492267ll, 279672u},
    {5791093326ll, 288828u},
    {6098385339ll, 298791u},
    {6427873186ll, 309659u},
    {6782494954ll, 321550u},
    {7165720491ll, 334602u},
    {7581678096ll, 348978u},
    {8035319225ll, 364876u},
    {8532635194ll, 382535u},
    {9080946117ll, 402247u},
    {9689291805ll, 424372u},
    {10368969257ll, 449362u},
    {11134285141ll, 477788u},
    {12003630749ll, 510385u},
    {13001053087ll, 548115u},
    {14158611507ll, 592258u},
    {15520019760ll, 644564u},
    {17146473273ll, 707478u},
    {19126361277ll, 784537u},
    {21592263021ll, 881041u},
    {24752512155ll, 1005325u},
    {28954325511ll, 1171276u},
    {34822686420ll, 1403892u},
    {43607553085ll, 1753172u},
    {58225484103ll, 2335777u},
    {87426143284ll, 3501693u},
    {174957877865ll, 7000854u},
};
