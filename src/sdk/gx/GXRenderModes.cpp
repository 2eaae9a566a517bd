// The library's render-mode templates: the TV mode, the frame buffer and video geometry, and the
// copy filter (sample pattern and vertical filter) of each. The renderer replaces the geometry
// for its own screen; the rest is taken as it stands.
#include "sdk/gx/GX.h"
#include "sdk/vi/VI.h"

// Single sampling: every sample at the pixel's centre.
#define GX_CENTRE_SAMPLES {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}}
// Interlaced frames from whole frames are softened across three lines against flicker; the
// other modes copy lines as they are. The weights add up to 64.
#define GX_DEFLICKER {8, 8, 10, 12, 10, 8, 8}
#define GX_SHARP {0, 0, 21, 22, 21, 0, 0}

GXRenderModeObj GXNtsc480IntDf = {VI_TVMODE_NTSC_INT, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_DF, 0, 0,
                                  GX_CENTRE_SAMPLES, GX_DEFLICKER};
GXRenderModeObj GXNtsc480Int = {VI_TVMODE_NTSC_INT, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_DF, 0, 0,
                                GX_CENTRE_SAMPLES, GX_SHARP};
GXRenderModeObj GXNtsc480Prog = {VI_TVMODE_NTSC_PROG, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_SF, 0, 0,
                                 GX_CENTRE_SAMPLES, GX_SHARP};
GXRenderModeObj GXPal528IntDf = {VI_TVMODE_PAL_INT, 640, 528, 528, 40, 23, 640, 528, VI_XFBMODE_DF, 0, 0,
                                 GX_CENTRE_SAMPLES, GX_DEFLICKER};
GXRenderModeObj GXPal528Int = {VI_TVMODE_PAL_INT, 640, 528, 528, 40, 23, 640, 528, VI_XFBMODE_DF, 0, 0,
                               GX_CENTRE_SAMPLES, GX_SHARP};
GXRenderModeObj GXEurgb60Hz480IntDf = {VI_TVMODE_EURGB60_INT, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_DF, 0, 0,
                                       GX_CENTRE_SAMPLES, GX_DEFLICKER};
GXRenderModeObj GXEurgb60Hz480Int = {VI_TVMODE_EURGB60_INT, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_DF, 0, 0,
                                     GX_CENTRE_SAMPLES, GX_SHARP};
GXRenderModeObj GXEurgb60Hz480Prog = {VI_TVMODE_EURGB60_PROG, 640, 480, 480, 40, 0, 640, 480, VI_XFBMODE_SF, 0, 0,
                                      GX_CENTRE_SAMPLES, GX_SHARP};
