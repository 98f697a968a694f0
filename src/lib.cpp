// The Python face of kestrix: the module definition and `run_cli`.
//
// The module keeps no state: `run_cli` reads sys.argv afresh on each call and
// everything it builds is released before it returns. The only extra object
// is the internal-error exception type, created at module execution and
// kept as a module attribute so callers can catch it by name.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "dispatch.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/shutdown.h"

namespace {

constexpr const char* INTERNAL_ERROR_ATTR = "InternalError";

// Reads sys.argv as a list of strings, each as the bytes the operating
// system gave (file-system encoding, surrogate escapes). Returns false with
// a Python exception set when it cannot.
bool read_argv(std::vector<std::string>& out) {
    PyObject* sys_name = PyUnicode_FromString("sys");
    if (!sys_name) return false;
    PyObject* sys = PyImport_Import(sys_name);
    Py_DECREF(sys_name);
    if (!sys) return false;
    PyObject* argv = PyObject_GetAttrString(sys, "argv");
    Py_DECREF(sys);
    if (!argv) return false;

    bool ok = false;
    if (PyUnicode_Check(argv)) {
        PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    } else if (!PySequence_Check(argv)) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'Sequence'", Py_TYPE(argv)->tp_name);
    } else {
        Py_ssize_t size = PyObject_Size(argv);
        if (size < 0) {
            PyErr_Clear();
            size = 0;
        }
        out.reserve(static_cast<size_t>(size));
        PyObject* iter = PyObject_GetIter(argv);
        if (iter) {
            ok = true;
            while (PyObject* item = PyIter_Next(iter)) {
                if (!PyUnicode_Check(item)) {
                    PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'PyString'",
                                 Py_TYPE(item)->tp_name);
                    Py_DECREF(item);
                    ok = false;
                    break;
                }
                // The exact bytes the operating system passed: the
                // interpreter decoded them with the file-system encoding and
                // surrogate escapes, and encoding them back undoes that.
                PyObject* bytes = PyUnicode_EncodeFSDefault(item);
                Py_DECREF(item);
                if (!bytes) {
                    ok = false;
                    break;
                }
                out.emplace_back(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
                Py_DECREF(bytes);
            }
            if (ok && PyErr_Occurred()) ok = false;
            Py_DECREF(iter);
        }
    }
    Py_DECREF(argv);
    return ok;
}

// Records sys.executable (as bytes) for the commands that run the
// interpreter's own tools (self update runs its pip). Anything missing just
// leaves it unrecorded.
void record_interpreter() {
    std::string path;
    if (PyObject* sys = PyImport_ImportModule("sys")) {
        if (PyObject* exe = PyObject_GetAttrString(sys, "executable")) {
            if (PyUnicode_Check(exe)) {
                if (PyObject* bytes = PyUnicode_EncodeFSDefault(exe)) {
                    path.assign(PyBytes_AS_STRING(bytes), static_cast<size_t>(PyBytes_GET_SIZE(bytes)));
                    Py_DECREF(bytes);
                }
            }
            Py_DECREF(exe);
        }
        Py_DECREF(sys);
    }
    PyErr_Clear();
    kx::paths::set_interpreter(std::move(path));
}

void raise_internal_error(PyObject* module, const char* message) {
    PyObject* type = module ? PyObject_GetAttrString(module, INTERNAL_ERROR_ATTR) : nullptr;
    if (!type) {
        PyErr_Clear();
        type = Py_NewRef(PyExc_SystemError);
    }
    PyObject* text = PyUnicode_DecodeUTF8(message, static_cast<Py_ssize_t>(std::strlen(message)), "replace");
    if (text) {
        PyErr_SetObject(type, text);
        Py_DECREF(text);
    }
    Py_DECREF(type);
}

PyObject* run_cli(PyObject* module, PyObject* /*unused*/) {
    std::vector<std::string> args;
    if (!read_argv(args)) return nullptr;
    record_interpreter();

    std::vector<std::string> argv{"kestrix"};
    if (args.size() >= 2) argv.insert(argv.end(), args.begin() + 1, args.end());
    args.clear();

    std::string error_message;
    bool failed = false;
    try {
        // While the command runs, SIGTERM, SIGHUP and a SIGINT sent to us
        // alone end its children with it; the interpreter's own handlers are
        // back when the handlers object goes.
        auto handlers = kx::shutdown::Handlers::install();
        kx::Status outcome = handlers ? kx::run_command_line(argv) : kx::Status(kx::fail(std::move(handlers.error())));
        if (!outcome) {
            failed = true;
            error_message = outcome.error().message();
        }
    } catch (const kx::InternalError& e) {
        raise_internal_error(module, e.what());
        return nullptr;
    } catch (const std::exception& e) {
        raise_internal_error(module, e.what());
        return nullptr;
    } catch (...) {
        raise_internal_error(module, "unknown internal error");
        return nullptr;
    }
    // A Ctrl-C while the command ran (it usually ends the child we waited
    // for, and so the command) is reported as the interrupt it was, not as
    // the command's own failure.
    if (PyErr_CheckSignals() < 0) return nullptr;
    if (failed) {
        PyObject* text = PyUnicode_DecodeUTF8(error_message.data(), static_cast<Py_ssize_t>(error_message.size()),
                                              "replace");
        if (!text) return nullptr;
        PyErr_SetObject(PyExc_RuntimeError, text);
        Py_DECREF(text);
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyMethodDef RUN_CLI_DEF = {"run_cli", run_cli, METH_NOARGS, "run_cli()\n--\n\n"};

int module_exec(PyObject* module) {
    if (!PyType_IsSubtype(Py_TYPE(module), &PyModule_Type)) {
        PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be converted to 'PyModule'", Py_TYPE(module)->tp_name);
        return -1;
    }
    try {
        PyObject* name = PyModule_GetNameObject(module);
        if (!name) return -1;
        PyObject* func = PyCMethod_New(&RUN_CLI_DEF, module, name, nullptr);
        Py_DECREF(name);
        if (!func) return -1;

        PyObject* all = PyObject_GetAttrString(module, "__all__");
        if (!all) {
            if (!PyErr_ExceptionMatches(PyExc_AttributeError)) {
                Py_DECREF(func);
                return -1;
            }
            PyErr_Clear();
            all = PyList_New(0);
            if (!all || PyObject_SetAttrString(module, "__all__", all) < 0) {
                Py_XDECREF(all);
                Py_DECREF(func);
                return -1;
            }
        }
        PyObject* func_name = PyUnicode_FromString("run_cli");
        int rc = func_name ? PyList_Append(all, func_name) : -1;
        Py_XDECREF(func_name);
        Py_DECREF(all);
        if (rc < 0) {
            Py_DECREF(func);
            return -1;
        }
        PyObject* attr = PyUnicode_FromString("run_cli");
        rc = attr ? PyObject_SetAttr(module, attr, func) : -1;
        Py_XDECREF(attr);
        Py_DECREF(func);
        if (rc < 0) return -1;

        // Derives from BaseException so a bare `except Exception` in the
        // caller does not swallow an unrecoverable fault.
        PyObject* internal = PyErr_NewExceptionWithDoc(
            "kestrix.InternalError", "An unrecoverable fault inside kestrix (not a command error).",
            PyExc_BaseException, nullptr);
        if (!internal) return -1;
        rc = PyModule_AddObjectRef(module, INTERNAL_ERROR_ATTR, internal);
        Py_DECREF(internal);
        return rc;
    } catch (const std::exception& e) {
        raise_internal_error(nullptr, e.what());
        return -1;
    }
}

PyModuleDef_Slot MODULE_SLOTS[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

PyModuleDef MODULE_DEF = {
    PyModuleDef_HEAD_INIT,
    "kestrix",
    "",
    0,
    nullptr,
    MODULE_SLOTS,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_kestrix(void) { return PyModuleDef_Init(&MODULE_DEF); }
