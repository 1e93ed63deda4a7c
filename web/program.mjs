// The WebAssembly program: compiled once for every game of this page, so
// that Play again runs the same build as the glue this page loaded, even
// after a new build has been installed in the meantime; each game runs in a
// fresh instance (fresh memory and static state).
const loading = import('./quillmarsh.js');
let compiled = null;

async function compileProgram() {
    const response = await fetch('quillmarsh.wasm', { credentials: 'same-origin' });
    if (!response.ok) throw new Error(`quillmarsh.wasm: HTTP ${response.status}`);
    if (response.headers.get('content-type')?.startsWith('application/wasm')) {
        return WebAssembly.compileStreaming(response);
    }
    return WebAssembly.compile(await response.arrayBuffer());  // a host with another type
}

// The program's own instantiation, from the compiled module.
function instantiateFrom(module) {
    return (imports, receive) => {
        WebAssembly.instantiate(module, imports).then((instance) => receive(instance, module));
        return {};  // the exports arrive through receive
    };
}

// A fresh instance of the program talking to the page through seam
// (seam.mjs). Rejects when the program cannot be loaded.
export async function loadProgram(seam) {
    const { default: createQuillmarsh } = await loading;
    const module = await (compiled ??= compileProgram());
    return createQuillmarsh({ quill: seam, instantiateWasm: instantiateFrom(module) });
}

// Starts main, which runs until its first wait before this returns; the
// promise it gives settles when the game ends. exit() ends the program by
// unwinding it: the async call of main rejects with the exit status, which
// is the normal end here.
export function startMain(program) {
    let ended;
    try {
        ended = program.ccall('main', 'number', [], [], { async: true });
    } catch (error) {
        ended = Promise.reject(error);  // it ended before its first wait
    }
    return ended.catch((error) => {
        if (error?.name !== 'ExitStatus') throw error;
    });
}
