/* The interface between the player and an image-decoding library it loads at run time. Plain C, so
 * that a library can be written in any language against this header alone.
 *
 * A library exports four functions by these names (all four are required):
 *   int32_t OpenImage(TImageData* image, const TImageStream* stream);
 *     Reads the picture's header from the stream and fills Width, Height and BitsPerPixel (and its
 *     own Handle); nonzero on success. On failure nothing else is called for this record.
 *   int32_t OpenImageFile(TImageData* image, const char* fileName);
 *     The same from a file named in UTF-8. The player looks it up but does not call it.
 *   int32_t ReadImage(TImageData* image);
 *     Decodes the picture and sets Rows; nonzero on success.
 *   void CloseImage(TImageData* image);
 *     Releases everything the record refers to. Called once for every successful OpenImage.
 *
 * The stream is lent for the OpenImage call only: afterwards its routines fail, so a library reads
 * there whatever ReadImage will need. The player copies the record after OpenImage: a library keeps
 * its state behind Handle, never the record's own address. Rows stay the library's; the player
 * copies them before CloseImage.
 */
#pragma once
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The picture's bytes. Positions count from the picture's first byte. Errors give -1 (0 for
 * SetPosition). */
typedef struct TImageStream {
  void* Stream;
  /* Bytes from the picture's first byte to the end of the stream. */
  int64_t (*GetSize)(void* stream);
  /* Nonzero on success. */
  int32_t (*SetPosition)(void* stream, int64_t position);
  /* Sets the position, then reads up to count bytes; the number read. */
  int32_t (*Read)(void* stream, int64_t position, void* buffer, int32_t count);
  /* Sets the position, then writes count bytes; the number written. */
  int32_t (*Write)(void* stream, int64_t position, const void* buffer, int32_t count);
} TImageStream;

/* One picture. 24 bits per pixel are the bytes blue, green, red; 32 bits blue, green, red, alpha.
 * The player takes no other depth. */
typedef struct TImageData {
  int32_t Width;
  int32_t Height;
  int32_t BitsPerPixel;
  /* Height row pointers, the top row first, each Width pixels long (set by ReadImage). */
  uint8_t** Rows;
  /* The library's own. */
  void* Handle;
} TImageData;

typedef int32_t (*TOpenImageProc)(TImageData* image, const TImageStream* stream);
typedef int32_t (*TOpenImageFileProc)(TImageData* image, const char* fileName);
typedef int32_t (*TReadImageProc)(TImageData* image);
typedef void (*TCloseImageProc)(TImageData* image);

#ifdef __cplusplus
}
#endif
