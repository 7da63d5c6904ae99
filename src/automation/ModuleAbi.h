#ifndef TAVORIN_MODULEABI_H
#define TAVORIN_MODULEABI_H

/*
 * The binary contract between the host library and the loadable module. The host only
 * knows these tables of function pointers, so the module can keep every C++ symbol to
 * itself and any number of hosts can drive it.
 */

#include "prjTavorin.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TavorinDispatch TavorinDispatch;

typedef struct TavorinDispatchVtbl {
    int (*invoke)(TavorinDispatch* self, const char* member, int kind, const TavorinVariant* args,
                  int argCount, TavorinVariant* result);
    int32_t (*errorNumber)(const TavorinDispatch* self);
    const char* (*errorDescription)(const TavorinDispatch* self);
    void (*release)(TavorinDispatch* self);
} TavorinDispatchVtbl;

struct TavorinDispatch {
    const TavorinDispatchVtbl* vtbl;
};

typedef struct TavorinClassFactory TavorinClassFactory;

typedef struct TavorinClassFactoryVtbl {
    /* interfaceId: the class's interface id or name, "IDispatch", or null. On failure the
       error number and a UTF-8 text (cut to errorTextSize) describe why. */
    int (*createInstance)(TavorinClassFactory* self, const char* interfaceId,
                          TavorinDispatch** object, int32_t* errorNumber, char* errorText,
                          int errorTextSize);
    void (*release)(TavorinClassFactory* self);
} TavorinClassFactoryVtbl;

struct TavorinClassFactory {
    const TavorinClassFactoryVtbl* vtbl;
};

/* Entry points of the module. */
typedef int (*TavorinDllRegisterServerFn)(void);
typedef int (*TavorinDllUnregisterServerFn)(void);
/* interfaceId: "IClassFactory" or null. */
typedef int (*TavorinDllGetClassObjectFn)(const char* classId, const char* interfaceId,
                                          TavorinClassFactory** factory);
/* 0 when no object of the module is alive, 1 otherwise. */
typedef int (*TavorinDllCanUnloadNowFn)(void);
typedef int (*TavorinModuleSetRunSettingFn)(const char* name, const char* value);
typedef int (*TavorinModuleGetRunSettingFn)(const char* name, char* buffer, int size);
/* Closes what the module opened for its windows (its application object). */
typedef int (*TavorinModuleUninitializeFn)(void);
/* Asks the module's running request to stop (0 withdraws it); safe in a signal handler. */
typedef int (*TavorinModuleInterruptFn)(int signal);

#ifdef __cplusplus
}
#endif

#endif /* TAVORIN_MODULEABI_H */
