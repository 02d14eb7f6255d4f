/* The few engine operations that later QuickJS releases export and 2021-03-27 keeps inside
   quickjs.c: built over the engine's own internals in quickjs_compat.c. */
#ifndef VELBRA_QUICKJS_COMPAT_H
#define VELBRA_QUICKJS_COMPAT_H

#include "quickjs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The namespace object of a compiled (and linked) module. */
JSValue JS_GetModuleNamespace(JSContext *ctx, JSModuleDef *m);

/* Object.freeze on the object itself; -1 with a pending exception on failure. */
int JS_FreezeObject(JSContext *ctx, JSValueConst obj);

/* JS_NewCFunctionData with the function's name property set. */
JSValue JS_NewCFunctionData2(JSContext *ctx, JSCFunctionData *func, const char *name,
                             int length, int magic, int data_len, JSValueConst *data);

/* Marks an Error object so that no catch clause of the script sees it (the engine does the
   same for its interrupt). Exported by quickjs.c, only missing from its header. */
void JS_SetUncatchableError(JSContext *ctx, JSValueConst val, JS_BOOL flag);

#ifdef __cplusplus
}
#endif

#endif
