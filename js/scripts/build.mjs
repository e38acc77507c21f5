// Builds the WebAssembly module (and its unit tests) with CMake and the wasm32-wasi toolchain file in
// js/build, and puts vorlane.wasm in the package.
import { execFileSync } from 'node:child_process';
import { copyFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const packageFolder = fileURLToPath(new URL('..', import.meta.url));
const sourceFolder = fileURLToPath(new URL('../..', import.meta.url));
const buildFolder = `${packageFolder}build`;
const run = (command, args) => execFileSync(command, args, { stdio: 'inherit' });

run('cmake', ['-S', sourceFolder, '-B', buildFolder, '-G', 'Ninja',
  `-DCMAKE_TOOLCHAIN_FILE=${sourceFolder}cmake/wasm32-wasi.cmake`, '-DCMAKE_BUILD_TYPE=Release', '-DVORLANE_WERROR=ON']);
// The module, and its unit tests where GoogleTest's sources are installed.
run('cmake', ['--build', buildFolder]);
copyFileSync(`${buildFolder}/vorlane.wasm`, `${packageFolder}vorlane.wasm`);
