// What the page makes of each kind of key wait, read from its own modules
// (web/prompts.mjs, web/gamepad.mjs) with the kinds' table a build wrote
// (kinds.mjs), printed as JSON for key_wait_table.py:
//   {"roll": {"controls": {...controlsFor while playing...},
//             "pad": {"A": [32], "B": null, ..., "Back": "quit"}}, ...}
//
//   node page_kinds_view.mjs WEB_DIR KINDS_MODULE
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [web, kindsModule] = process.argv.slice(2);
const load = (path) => import(pathToFileURL(path).href);
const { KINDS, QUIT_BUTTON } = await load(kindsModule);
const { controlsFor, kindNamed } = await load(join(web, 'prompts.mjs'));
const { BUTTONS, meaning } = await load(join(web, 'gamepad.mjs'));

const view = {};
for (const name of Object.keys(KINDS)) {
    const kind = kindNamed(KINDS, name);
    const pad = {};
    for (const [label, button] of [['A', BUTTONS.a], ['B', BUTTONS.b], ['X', BUTTONS.x], ['Y', BUTTONS.y],
        ['Back', BUTTONS.back], ['Start', BUTTONS.start]]) {
        const action = meaning(button, kind, QUIT_BUTTON, false);
        pad[label] = action?.key ?? action;
    }
    view[name] = { controls: controlsFor(kind, 'playing', undefined), pad };
}
console.log(JSON.stringify(view));
