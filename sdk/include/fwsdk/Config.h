/* Configuration texts: line-oriented files read into comment lines, field
 * lines and optional sections, edited in memory and written back with their
 * columns aligned.
 *
 * A ConfigSpec says how a line splits into fields (a delimiter character or
 * runs of separator characters), what marks a comment, how many fields a
 * line may have, whether the first field (the key) is unique and how lines
 * that break these rules are kept. Rejected lines are never dropped
 * silently: unless comments are stripped they stay as comment lines naming
 * the reason ("MIN", "MAX", "DUP", "UNIQUE").
 *
 * A Config and its spec are used by one thread at a time. */
#ifndef FWSDK_CONFIG_H
#define FWSDK_CONFIG_H

#include <fwsdk/Base.h>
#include <fwsdk/Stream.h>

FWSDK_EXTERN_C_BEGIN

typedef struct ConfigSpec ConfigSpec;
typedef struct Config Config;
typedef struct ConfigLine ConfigLine;
typedef struct ConfigSection ConfigSection;
typedef struct ConfigLabel ConfigLabel;

/* Flag bits of a spec. */
typedef uint32_t ConfigSpecFlags;
enum {
  ConfigSpecFlag_StripComments = 1, /* comment lines are dropped when read */
  ConfigSpecFlag_UniqueLines = 2,   /* the first field is a unique key (default) */
  ConfigSpecFlag_CaseSensitive = 8, /* keys keep their case in the index */
  ConfigSpecFlag_LastFieldGrab = 16 /* the last field takes the rest of the line */
};

/* 1 when a parsed line (count >= 1 fields) opens a section. */
typedef int (*ConfigSectionMethod)(int count, char **fields);
/* Called after each line read with the field lines of the root section so
 * far; 0 cancels the read. */
typedef int (*ConfigProgressMethod)(void *user_data, int line_count);

/* Longest comment marker and not-field character set. */
#define CONFIG_MAX_COMMENT_MARKER 15
#define CONFIG_MAX_NOT_FIELD 31
/* Lines up to this length are read and printed whole; a longer line fails
 * with Err_Exceed rather than being cut. */
#define CONFIG_MAX_LINE_LENGTH (1024 * 1024)

/* ---- Specs (reference-counted) ---- */
FWSDK_API ConfigSpec *ConfigSpec_Start(void);
FWSDK_API ConfigSpec *ConfigSpec_StartFrom(const ConfigSpec *spec);
/* NULL or "" turns the feature off; Err_Exceed (nothing changed) when the
 * text is longer than its limit. */
FWSDK_API Err ConfigSpec_SetLineComment(ConfigSpec *spec, const char *marker);
FWSDK_API Err ConfigSpec_SetNotField(ConfigSpec *spec, const char *characters);
FWSDK_API void ConfigSpec_SetFieldDelimiter(ConfigSpec *spec, int delimiter);
FWSDK_API void ConfigSpec_SetMinFields(ConfigSpec *spec, int count);
FWSDK_API void ConfigSpec_SetMaxFields(ConfigSpec *spec, int count);
FWSDK_API void ConfigSpec_SetTabSize(ConfigSpec *spec, int size);
FWSDK_API void ConfigSpec_SetStripComments(ConfigSpec *spec, int flag);
FWSDK_API void ConfigSpec_SetUniqueLines(ConfigSpec *spec, int flag);
FWSDK_API void ConfigSpec_SetCaseSensitive(ConfigSpec *spec, int flag);
FWSDK_API void ConfigSpec_SetLastFieldGrab(ConfigSpec *spec, int flag);
FWSDK_API void ConfigSpec_SetSectionMethod(ConfigSpec *spec, ConfigSectionMethod method);
FWSDK_API void ConfigSpec_End(ConfigSpec *spec);
/* The process-wide default spec: no reference is added; it is never freed. */
FWSDK_API ConfigSpec *ConfigSpec_GetDefault(void);
FWSDK_API void ConfigSpec_Delete(ConfigSpec *spec);

/* ---- Configs ---- */
/* spec NULL: the default spec. */
FWSDK_API Config *Config_New(ConfigSpec *spec);
FWSDK_API Config *Config_NewClone(const Config *config);
FWSDK_API void Config_Empty(Config *config);
FWSDK_API void Config_Delete(Config *config);
FWSDK_API Err Config_Read(Config *config, const char *path);
FWSDK_API Err Config_ReadStream(Config *config, Stream *stream);
/* Writes a temporary file beside path and renames it over path, so that
 * path holds either the old or the whole new text; an existing file keeps
 * its mode. */
FWSDK_API Err Config_Write(Config *config, const char *path);
FWSDK_API Err Config_Print(Config *config, ConfigSection *section, const char *text,
                           ConfigLine **line);
FWSDK_API Err Config_PrintF(Config *config, ConfigSection *section, ConfigLine **line,
                            const char *format, ...) FWSDK_PRINTF(4, 5);
FWSDK_API void Config_SetProgressMethod(Config *config, ConfigProgressMethod method,
                                        void *user_data);
FWSDK_API ConfigProgressMethod Config_GetProgressMethod(const Config *config);
FWSDK_API void Config_SetUserData(Config *config, uintptr_t word);
FWSDK_API uintptr_t Config_GetUserData(const Config *config);

/* ---- Field lines (section NULL: the root section) ---- */
FWSDK_API ConfigLine *ConfigLine_Find(Config *config, ConfigSection *section, const char *key);
FWSDK_API ConfigLine *ConfigLine_NextDuplicate(Config *config, ConfigLine *line);
FWSDK_API const char *ConfigLine_FindStringField(Config *config, ConfigSection *section,
                                                 const char *key, int index,
                                                 const char *default_value);
FWSDK_API int ConfigLine_FindIntegerField(Config *config, ConfigSection *section, const char *key,
                                          int index, int default_value);
FWSDK_API ConfigLine *ConfigLine_First(Config *config, ConfigSection *section);
FWSDK_API ConfigLine *ConfigLine_Next(Config *config, ConfigLine *line);
FWSDK_API ConfigLine *ConfigLine_FirstAlpha(Config *config, ConfigSection *section);
FWSDK_API ConfigLine *ConfigLine_NextAlpha(Config *config, ConfigLine *line);
FWSDK_API void ConfigLine_Remove(Config *config, ConfigLine *line);
FWSDK_API void ConfigLine_Unique(Config *config, ConfigLine *line);
FWSDK_API char **ConfigLine_GetFields(ConfigLine *line);
FWSDK_API int ConfigLine_CountFields(const ConfigLine *line);
FWSDK_API const char *ConfigLine_GetStringField(const ConfigLine *line, int index,
                                                const char *default_value);
FWSDK_API int ConfigLine_GetIntegerField(const ConfigLine *line, int index, int default_value);
FWSDK_API const char *ConfigLine_GetComment(const ConfigLine *line);
FWSDK_API ConfigSection *ConfigLine_GetSection(const ConfigLine *line);

/* ---- Sections ---- */
FWSDK_API ConfigSection *ConfigSection_Find(Config *config, const char *name);
FWSDK_API int ConfigSection_CountLines(Config *config, ConfigSection *section);
FWSDK_API int ConfigSection_CountFields(const ConfigSection *section);
FWSDK_API char **ConfigSection_GetFields(ConfigSection *section);
FWSDK_API Config *ConfigSection_GetConfig(const ConfigSection *section);
FWSDK_API ConfigSection *ConfigSection_Next(Config *config, ConfigSection *section);
FWSDK_API ConfigSection *ConfigSection_NextAlpha(Config *config, ConfigSection *section);
FWSDK_API void ConfigSection_Remove(Config *config, ConfigSection *section);

/* ---- Labels: value/text tables (reference-counted) ---- */
typedef struct ConfigLabelRow {
  int value;
  const char *text;
} ConfigLabelRow;

FWSDK_API ConfigLabel *ConfigLabel_NewDynamic(void);
/* Wraps the caller's table, which must outlive the label. */
FWSDK_API ConfigLabel *ConfigLabel_NewStatic(int count, const ConfigLabelRow *rows);
FWSDK_API ConfigLabel *ConfigLabel_Reference(ConfigLabel *label);
FWSDK_API void ConfigLabel_Delete(ConfigLabel *label);
FWSDK_API Err ConfigLabel_Add(ConfigLabel *label, int value, const char *text);
FWSDK_API ConfigLabel *ConfigLabel_GetYesNo(void);
FWSDK_API ConfigLabel *ConfigLabel_GetTrueFalse(void);
FWSDK_API const char *ConfigLabel_Print(const ConfigLabel *label, int value);
FWSDK_API int ConfigLabel_Scan(const ConfigLabel *label, const char *text);

FWSDK_EXTERN_C_END

#endif /* FWSDK_CONFIG_H */
