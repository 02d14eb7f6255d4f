/* The engine compiled as one unit with the compatibility operations, which need its static
   helpers. */
#include "quickjs.c"
#include "quickjs_compat.h"

JSValue JS_GetModuleNamespace(JSContext *ctx, JSModuleDef *m)
{
    return js_get_module_ns(ctx, m);
}

int JS_FreezeObject(JSContext *ctx, JSValueConst obj)
{
    JSValue r = js_object_seal(ctx, JS_UNDEFINED, 1, &obj, 1);
    if (JS_IsException(r))
        return -1;
    JS_FreeValue(ctx, r);
    return 0;
}

JSValue JS_NewCFunctionData2(JSContext *ctx, JSCFunctionData *func, const char *name,
                             int length, int magic, int data_len, JSValueConst *data)
{
    JSValue f = JS_NewCFunctionData(ctx, func, length, magic, data_len, data);
    JSAtom atom;
    if (JS_IsException(f))
        return f;
    atom = JS_NewAtom(ctx, name);
    if (atom == JS_ATOM_NULL) {
        JS_FreeValue(ctx, f);
        return JS_EXCEPTION;
    }
    /* Same flags as the engine gives every function's name. */
    if (JS_DefinePropertyValue(ctx, f, JS_ATOM_name, JS_AtomToString(ctx, atom),
                               JS_PROP_CONFIGURABLE) < 0) {
        JS_FreeAtom(ctx, atom);
        JS_FreeValue(ctx, f);
        return JS_EXCEPTION;
    }
    JS_FreeAtom(ctx, atom);
    return f;
}
