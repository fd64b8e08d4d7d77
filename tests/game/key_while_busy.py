# Presses and releases a key (its keysym name in argv[1]) through XTEST and,
# in the same flush, asks the X server for copies of the whole screen
# (argv[2] of them, 20 by default), so that the server is busy with them
# while the window that takes the key answers it: as on a loaded desktop.
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
t = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XDisplayWidth.argtypes = x.XDisplayHeight.argtypes = x.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XDefaultGC.restype = ctypes.c_void_p
x.XDefaultGC.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCreatePixmap.restype = ctypes.c_ulong
x.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
x.XCopyArea.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                        ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
d = x.XOpenDisplay(None)
if not d:
    sys.exit("key_while_busy: no display")
root = x.XDefaultRootWindow(d)
width, height = x.XDisplayWidth(d, 0), x.XDisplayHeight(d, 0)
code = x.XKeysymToKeycode(d, x.XStringToKeysym(sys.argv[1].encode()))
copies = int(sys.argv[2]) if len(sys.argv) > 2 else 20
pixmap = x.XCreatePixmap(d, root, width, height, x.XDefaultDepth(d, 0))
x.XSync(d, 0)
t.XTestFakeKeyEvent(d, code, 1, 0)
t.XTestFakeKeyEvent(d, code, 0, 0)
for _ in range(copies):
    x.XCopyArea(d, root, pixmap, x.XDefaultGC(d, 0), 0, 0, width, height, 0, 0)
x.XSync(d, 0)
x.XCloseDisplay(d)
