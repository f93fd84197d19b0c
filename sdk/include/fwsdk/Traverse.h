/* The serializer: one traverse routine per record type serves construction,
 * destruction, loading and saving.
 *
 * A record's routine (a TraverseProc) calls one typed primitive per field in
 * a fixed order; the Traverse's mode decides what each primitive does: set
 * the field to zero (Init), allocate its variable parts (New), free them
 * (Delete), or read or write it on the Traverse's stream, in the processor's
 * order (little-endian) or byte-swapped (network order).
 *
 * Errors are sticky: once an error other than 10 (Exceed) is stored, every
 * primitive returns it at once and touches neither the stream nor the data.
 * 10 is soft: overflowing data is cut, the rest is skipped and the traversal
 * goes on. When the outermost traversal ends with an error, every block it
 * allocated is freed and the record's pointers to them are set to NULL (and
 * the counts beside them to 0), so a later Delete traversal is harmless.
 *
 * Byte layout (all numbers in the Traverse's byte order):
 *   scalars        1, 2, 4 or 8 bytes (floats as IEEE bits)
 *   N arrays       n elements, no count
 *   F and B arrays uint32 count, then count elements
 *   String         uint32 length (text length + 1), then the text and its NUL
 *   BString        NULL: uint32 0; else as String
 *   FBString, BBString  uint32 count, then count BStrings
 *   Raw            n bytes, never swapped
 *   BeginSize      uint32 byte count of the frame body, then the body
 *   Tag, Version   uint32
 * A Traverse and its stream belong to one thread at a time. */
#ifndef FWSDK_TRAVERSE_H
#define FWSDK_TRAVERSE_H

#include <fwsdk/Base.h>
#include <fwsdk/File.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

typedef struct Traverse Traverse;

/* The public mode. */
typedef int TraverseMode;
enum {
  TraverseMode_Init = 0,
  TraverseMode_New = 1,
  TraverseMode_Delete = 2,
  TraverseMode_Read = 3,
  TraverseMode_Write = 4
};

/* Byte order given to Traverse_New. */
enum { TraverseOrder_Native = 0, TraverseOrder_Network = 1 };

/* Four letters, the first in the most significant byte (FWSDK_TAG). Written
 * like any Uns32, so a native-order file holds the letters last first. */
typedef uint32_t TraverseTag;

/* A record's traverse routine. Primitives serve as routines too. */
typedef int (*TraverseProc)(Traverse *traverse, void *data);

/* One routine per public mode, indexed by TraverseMode; entries may be NULL. */
typedef struct TraverseModeMethodTable {
  TraverseProc method[5];
} TraverseModeMethodTable;

/* byte_order 1 (network) makes the Traverse swap on this little-endian
 * processor, 0 keeps the native order. Takes over the caller's reference to
 * the stream (may be NULL). NULL when out of memory; the stream then stays
 * the caller's. Starts in Init mode with error 0. */
FWSDK_API Traverse *Traverse_New(int byte_order, Stream *stream);
/* Drops the stream reference, frees any block still recorded and the record. */
FWSDK_API void Traverse_Delete(Traverse *traverse);

FWSDK_API void Traverse_SetMode(Traverse *traverse, TraverseMode mode);
FWSDK_API TraverseMode Traverse_GetMode(Traverse *traverse);
/* New and Delete exchange, Read and Write exchange, Init stays. */
FWSDK_API void Traverse_SwapMode(Traverse *traverse);

FWSDK_API Stream *Traverse_GetStream(Traverse *traverse);
/* Sets the stream without dropping the old one; NULL also selects Init. */
FWSDK_API void Traverse_SetStream(Traverse *traverse, Stream *stream);

FWSDK_API Err Traverse_GetError(Traverse *traverse);
FWSDK_API void Traverse_SetError(Traverse *traverse, Err error);

/* One nesting level; the outermost End ends a traversal (frees what it
 * allocated when it failed, else hands the blocks to the data). The result
 * of End is the depth left. */
FWSDK_API void Traverse_Start(Traverse *traverse);
FWSDK_API int Traverse_End(Traverse *traverse);
/* Start, proc(traverse, data), End in the current mode. */
FWSDK_API void Traverse_Data(Traverse *traverse, TraverseProc proc, void *data);
/* Runs the table's entry for the current mode between Start and End; a NULL
 * entry does nothing. Read Traverse_GetError afterwards. */
FWSDK_API void Traverse_ModeMethodTable(Traverse *traverse, const TraverseModeMethodTable *table,
                                        void *data);

/* Run proc in one mode and return the error that run left; the Traverse's
 * own error and mode are restored. A pending error other than 10 is returned
 * without running. Init, New and Delete accept a NULL Traverse (a temporary
 * one without stream is used; its allocations are not tracked). */
FWSDK_API Err Traverse_DataInit(Traverse *traverse, TraverseProc proc, void *data);
FWSDK_API Err Traverse_DataNew(Traverse *traverse, TraverseProc proc, void *data);
FWSDK_API Err Traverse_DataDelete(Traverse *traverse, TraverseProc proc, void *data);
FWSDK_API Err Traverse_DataWrite(Traverse *traverse, TraverseProc proc, void *data);
FWSDK_API Err Traverse_DataRead(Traverse *traverse, TraverseProc proc, void *data);

/* Scalars. */
FWSDK_API Err Traverse_Int8(Traverse *traverse, int8_t *value);
FWSDK_API Err Traverse_Int16(Traverse *traverse, int16_t *value);
FWSDK_API Err Traverse_Int32(Traverse *traverse, int32_t *value);
FWSDK_API Err Traverse_Int64(Traverse *traverse, int64_t *value);
FWSDK_API Err Traverse_Uns8(Traverse *traverse, uint8_t *value);
FWSDK_API Err Traverse_Uns16(Traverse *traverse, uint16_t *value);
FWSDK_API Err Traverse_Uns32(Traverse *traverse, uint32_t *value);
FWSDK_API Err Traverse_Uns64(Traverse *traverse, uint64_t *value);
FWSDK_API Err Traverse_Float32(Traverse *traverse, float *value);
FWSDK_API Err Traverse_Float64(Traverse *traverse, double *value);

/* N arrays: n elements, no count. */
FWSDK_API Err Traverse_NInt8(Traverse *traverse, uint32_t n, int8_t *array);
FWSDK_API Err Traverse_NInt16(Traverse *traverse, uint32_t n, int16_t *array);
FWSDK_API Err Traverse_NInt32(Traverse *traverse, uint32_t n, int32_t *array);
FWSDK_API Err Traverse_NUns8(Traverse *traverse, uint32_t n, uint8_t *array);
FWSDK_API Err Traverse_NUns16(Traverse *traverse, uint32_t n, uint16_t *array);
FWSDK_API Err Traverse_NUns32(Traverse *traverse, uint32_t n, uint32_t *array);
FWSDK_API Err Traverse_NFloat32(Traverse *traverse, uint32_t n, float *array);
FWSDK_API Err Traverse_NFloat64(Traverse *traverse, uint32_t n, double *array);

/* F arrays: a buffer of capacity elements holding *count. A stored count
 * above the capacity reads capacity elements, skips the rest and gives 10;
 * *count keeps the stored count. */
FWSDK_API Err Traverse_FInt8(Traverse *traverse, uint32_t capacity, uint32_t *count, int8_t *array);
FWSDK_API Err Traverse_FInt16(Traverse *traverse, uint32_t capacity, uint32_t *count,
                              int16_t *array);
FWSDK_API Err Traverse_FInt32(Traverse *traverse, uint32_t capacity, uint32_t *count,
                              int32_t *array);
FWSDK_API Err Traverse_FUns8(Traverse *traverse, uint32_t capacity, uint32_t *count,
                             uint8_t *array);
FWSDK_API Err Traverse_FUns16(Traverse *traverse, uint32_t capacity, uint32_t *count,
                              uint16_t *array);
FWSDK_API Err Traverse_FUns32(Traverse *traverse, uint32_t capacity, uint32_t *count,
                              uint32_t *array);
FWSDK_API Err Traverse_FFloat32(Traverse *traverse, uint32_t capacity, uint32_t *count,
                                float *array);
FWSDK_API Err Traverse_FFloat64(Traverse *traverse, uint32_t capacity, uint32_t *count,
                                double *array);

/* B arrays: *count elements in an allocated block (*array, Memory_New). */
FWSDK_API Err Traverse_BInt8(Traverse *traverse, uint32_t *count, int8_t **array);
FWSDK_API Err Traverse_BInt16(Traverse *traverse, uint32_t *count, int16_t **array);
FWSDK_API Err Traverse_BInt32(Traverse *traverse, uint32_t *count, int32_t **array);
FWSDK_API Err Traverse_BUns8(Traverse *traverse, uint32_t *count, uint8_t **array);
FWSDK_API Err Traverse_BUns16(Traverse *traverse, uint32_t *count, uint16_t **array);
FWSDK_API Err Traverse_BUns32(Traverse *traverse, uint32_t *count, uint32_t **array);
FWSDK_API Err Traverse_BFloat32(Traverse *traverse, uint32_t *count, float **array);
FWSDK_API Err Traverse_BFloat64(Traverse *traverse, uint32_t *count, double **array);

/* Texts. A fixed string always ends with a NUL inside its buffer; a longer
 * stored text is cut (10). */
FWSDK_API Err Traverse_String(Traverse *traverse, uint32_t size, char *buffer);
FWSDK_API Err Traverse_BString(Traverse *traverse, char **string);
FWSDK_API Err Traverse_FBString(Traverse *traverse, uint32_t capacity, uint32_t *count,
                                char **strings);
FWSDK_API Err Traverse_BBString(Traverse *traverse, uint32_t *count, char ***strings);

/* n bytes as they are; returns the bytes moved. */
FWSDK_API uint32_t Traverse_Raw(Traverse *traverse, uint32_t n, void *buffer);

/* A zeroed block of n bytes allocated in New and Read mode (NULL for 0),
 * freed by MemoryEnd in Delete mode. */
FWSDK_API Err Traverse_MemoryStart(Traverse *traverse, uint32_t n, void **block);
FWSDK_API Err Traverse_MemoryEnd(Traverse *traverse, void **block);

/* Size frames: do { Traverse_BeginSize(t, &size); body } while
 * (Traverse_EndSize(t)); writing measures the body in a first pass (EndSize
 * gives 1) and writes count and body in the second. Read frames nest; a
 * read past a frame's end gives 10 and EndSize skips what is left. */
FWSDK_API Err Traverse_BeginSize(Traverse *traverse, uint32_t *size);
FWSDK_API int Traverse_EndSize(Traverse *traverse);
/* Closes every open size frame at once. */
FWSDK_API void Traverse_CancelSize(Traverse *traverse);

/* Read gives 8 when the stored tag differs. Returns 1 in New and Delete mode
 * and while an error is pending, else the result of the step. */
FWSDK_API Err Traverse_Tag(Traverse *traverse, TraverseTag tag, uint32_t *variable);
/* Init sets the variable to the current version; Write writes it; Read
 * gives 8 when the stored version is newer than current. Returns as Tag. */
FWSDK_API Err Traverse_Version(Traverse *traverse, uint32_t current, uint32_t *variable);
/* 4 in Read and Write mode when the flag is 0. Returns as Tag. */
FWSDK_API Err Traverse_Validate(Traverse *traverse, int flag);

/* The field hook of the current mode; none is installed, so 0 (or the
 * pending error). */
FWSDK_API Err Traverse_Field(Traverse *traverse, void *data);

/* Composites. */
FWSDK_API Err Traverse_Time(Traverse *traverse, Time *time);
FWSDK_API Err Traverse_TimeData(Traverse *traverse, TimeData *data);
/* Two Uns64: range[0] then range[1]. */
FWSDK_API Err Traverse_Range(Traverse *traverse, uint64_t *range);
/* One byte 0 or 1; the flag is normalised to 0 or 1 and returned. */
FWSDK_API int Traverse_Bool(Traverse *traverse, int *flag);
FWSDK_API Err Traverse_Err(Traverse *traverse, Err *error);
/* Bool exists, Bool is-directory, Uns32 size, Time modified (14 bytes). */
FWSDK_API Err Traverse_FileState(Traverse *traverse, FileState *state);

/* Opens the file (File_Open) and makes a native-order Traverse on its
 * stream; the Traverse holds the file, and Traverse_Delete closes it. file
 * (may be NULL) names the open file for calls such as File_Seek; it is not
 * an extra count, so it is not closed by the caller. 3, with the file
 * closed, when the Traverse cannot be made; File_Open's error otherwise. */
FWSDK_API Err File_OpenTraverse(const char *path, FileOpenMode mode, File **file,
                                Traverse **traverse);

FWSDK_EXTERN_C_END

#endif /* FWSDK_TRAVERSE_H */
