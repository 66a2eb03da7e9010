// The one definition of the Ogg Vorbis decoder's functions (declared by audio_clip.cpp's include).
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>
