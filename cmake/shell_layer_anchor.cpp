// Compiled into every shell layer, so that a layer is a library before it has sources of its own.
