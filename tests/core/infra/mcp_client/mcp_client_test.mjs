// The reference MCP client against a real velbra-core: connects over Streamable HTTP with the
// debug server's token, lists the tools, loads nestest, runs, takes a screenshot, sets a
// breakpoint, steps and reads registers and memory.
//
// Environment (the ctest entry sets them): VELBRA_CORE_PROGRAM, VELBRA_BUILTIN_PLUGINS_DIR,
// VELBRA_DEFAULT_TESTDATA_DIR; VELBRA_TESTDATA_DIR overrides the test data folder as in the C++
// tests, and VELBRA_REQUIRE_TESTDATA=1 turns a missing ROM from a skip into a failure.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const TOOLS = ['emu_run', 'emu_step', 'emu_break', 'emu_speed', 'emu_inspect', 'emu_screen',
  'emu_input', 'emu_record', 'emu_profile', 'emu_events', 'emu_status', 'emu_load', 'emu_power',
  'emu_state', 'emu_floppy', 'emu_tape'];

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForFile(file, core, limitMs) {
  const deadline = Date.now() + limitMs;
  while (Date.now() < deadline) {
    if (core.exitCode !== null) throw new Error(`velbra-core ended early (${core.exitCode})`);
    try {
      const text = fs.readFileSync(file, 'utf8');
      return JSON.parse(text);
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  throw new Error(`no ${file} after ${limitMs} ms`);
}

// Width, height and the unfiltered pixel rows of a PNG, checked byte for byte.
function decodePng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], 'PNG signature');
  let offset = 8;
  let width = 0;
  let height = 0;
  let colourType = -1;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('latin1', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, 'bit depth');
      colourType = body[9];
    } else if (type === 'IDAT') {
      data.push(body);
    }
    offset += 12 + length;
    if (type === 'IEND') break;
  }
  const channels = { 2: 3, 6: 4 }[colourType];
  assert.ok(channels, `colour type ${colourType}`);
  const raw = zlib.inflateSync(Buffer.concat(data));
  assert.equal(raw.length, height * (1 + width * channels), 'inflated size');
  return { width, height };
}

function text(result) {
  assert.equal(result.isError, false, JSON.stringify(result.content));
  return result.content[0].text;
}

test('an MCP client drives nestest through the debug server', async (t) => {
  const dataDir = process.env.VELBRA_TESTDATA_DIR || process.env.VELBRA_DEFAULT_TESTDATA_DIR || '';
  const rom = path.join(dataDir, 'nes', 'nestest.nes');
  if (!fs.existsSync(rom)) {
    if (process.env.VELBRA_REQUIRE_TESTDATA === '1') assert.fail(`test data missing: ${rom}`);
    t.skip(`test data missing: ${rom}`);
    return;
  }
  const program = process.env.VELBRA_CORE_PROGRAM;
  assert.ok(program && fs.existsSync(program), `velbra-core not found: ${program}`);

  const userData = fs.mkdtempSync(path.join(os.tmpdir(), 'velbra-mcp-'));
  const port = await freePort();
  const core = spawn(program, [], {
    stdio: ['pipe', 'ignore', 'inherit'],
    env: { ...process.env, SDL_AUDIODRIVER: 'dummy' },  // no sound device needed
  });
  t.after(() => {
    if (core.exitCode === null) core.kill();
    fs.rmSync(userData, { recursive: true, force: true });
  });
  core.stdin.write(JSON.stringify({
    userDataPath: userData,
    appVersion: '1.2.3',
    bundledPluginsPath: process.env.VELBRA_BUILTIN_PLUGINS_DIR,
    debugPort: port,
  }) + '\n');

  const endpoint = await waitForFile(path.join(userData, 'run', 'debug-endpoint.json'), core, 20000);
  assert.equal(endpoint.port, port);
  assert.match(endpoint.token, /^[0-9a-f]{32}$/);

  const url = new URL(`http://127.0.0.1:${port}/mcp`);
  // Without the token the endpoint refuses before anything else.
  const refused = await fetch(url, { method: 'POST', body: '{}', headers: { 'Content-Type': 'application/json' } });
  assert.equal(refused.status, 401);
  assert.equal(refused.headers.get('www-authenticate'), 'Bearer realm="velbra"');
  assert.match(await refused.text(), /run\/debug-endpoint\.json/);
  // An SDK client without the token fails with the server's word on where the token is, not
  // somewhere in an OAuth discovery the server does not offer.
  const tokenless = new Client({ name: 'velbra-mcp-test-tokenless', version: '1.0.0' });
  await assert.rejects(tokenless.connect(new StreamableHTTPClientTransport(url)),
                       (error) => /401/.test(String(error.code ?? error.message)) &&
                                  /debug-endpoint\.json/.test(error.message));

  const transport = new StreamableHTTPClientTransport(url, {
    requestInit: { headers: { Authorization: `Bearer ${endpoint.token}` } },
  });
  const client = new Client({ name: 'velbra-mcp-test', version: '1.0.0' });
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, 'velbra');
  assert.equal(client.getServerVersion().version, '1.2.3');
  assert.ok(client.getServerCapabilities().tools);

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((tool) => tool.name), TOOLS);

  const loaded = JSON.parse(text(await client.callTool({ name: 'emu_load', arguments: { file: rom } })));
  assert.equal(loaded.power, 'on');
  assert.equal(loaded.mode, 'paused');

  const ran = JSON.parse(text(await client.callTool({ name: 'emu_run', arguments: { frames: 60 } })));
  assert.equal(ran.stopped, 'completed');
  assert.equal(ran.frames, 60);
  assert.match(ran.cpu.pc, /^\$[0-9A-F]{4}$/);

  const shot = await client.callTool({ name: 'emu_screen', arguments: {} });
  const summary = JSON.parse(text(shot));
  assert.equal(summary.format, 'png');
  const image = shot.content.find((item) => item.type === 'image');
  assert.ok(image, 'an image item');
  assert.equal(image.mimeType, 'image/png');
  const png = Buffer.from(image.data, 'base64');
  assert.equal(png.length, summary.byteLength);
  assert.deepEqual(decodePng(png), { width: 256, height: 240 });

  const breaks = JSON.parse(text(await client.callTool({
    name: 'emu_break', arguments: { action: 'add', kind: 'execute', address: '$C000' },
  })));
  assert.equal(breaks.breakpoints.length, 1);
  assert.equal(breaks.breakpoints[0].address, 0xC000);
  assert.equal(breaks.breakpoints[0].hits, 0);

  const stepped = JSON.parse(text(await client.callTool({ name: 'emu_step', arguments: { count: 3 } })));
  assert.equal(stepped.instructions, 3);
  assert.match(stepped.pc, /^\$[0-9A-F]{4}$/);
  assert.equal(stepped.cpu.pc, stepped.pc);

  const state = JSON.parse(text(await client.callTool({
    name: 'emu_inspect', arguments: { what: 'state', module: 'cpu' },
  })));
  const fields = Object.fromEntries(state.states[0].fields.map((field) => [field.name, field.value]));
  assert.equal(`$${fields.pc.toString(16).toUpperCase().padStart(4, '0')}`, stepped.pc);

  // nestest's 16 KB of PRG are mirrored at $C000: the bytes there are the file's first ones.
  const memory = text(await client.callTool({
    name: 'emu_inspect', arguments: { what: 'memory', address: '$C000', length: 16 },
  }));
  const [json, dump] = memory.split('\n\n');
  assert.deepEqual(JSON.parse(json), { address: 0xC000, length: 16, space: 'cpu' });
  const romBytes = fs.readFileSync(rom).subarray(16, 32);
  const hex = [...romBytes].map((b) => b.toString(16).toUpperCase().padStart(2, '0'));
  assert.equal(dump.slice(0, 54), `C000  ${hex.slice(0, 8).join(' ')}  ${hex.slice(8).join(' ')}`);

  // Every other tool once against the real core, so that what each sends fits the methods.
  const call = (name, args) => client.callTool({ name, arguments: args });
  const cleared = JSON.parse(text(await call('emu_break', { action: 'clear' })));
  assert.deepEqual(cleared, { breakpoints: [] });

  const [paletteJson, paletteLines] = text(await call('emu_inspect', { what: 'palette' })).split('\n\n');
  assert.deepEqual(JSON.parse(paletteJson), { count: 64 });
  assert.equal(paletteLines.split('\n').length, 8);
  const listing = text(await call('emu_inspect', { what: 'disassemble', address: '$C000', count: 2 }));
  assert.match(listing.split('\n\n')[1], /^C000  /);
  for (const what of ['spaces', 'callStack']) JSON.parse(text(await call('emu_inspect', { what })));
  JSON.parse(text(await call('emu_inspect', { what: 'resolve', address: '$C000' })));
  text(await call('emu_inspect', { what: 'write', address: 0x10, bytes: [1, 0x41] }));
  const written = text(await call('emu_inspect', { what: 'memory', address: 0x10, length: 2 }));
  assert.equal(written.split('\n\n')[1].slice(0, 11), '0010  01 41');
  text(await call('emu_inspect', { what: 'setState', fields: [{ name: 'a', value: 0x42 }] }));
  assert.equal(JSON.parse(text(await call('emu_run', { instructions: 1 }))).stopped, 'completed');

  const pad = JSON.parse(text(await call('emu_input', {
    kind: 'pad', buttons: ['a', 'start'], downFrames: 1, upFrames: 1,
  })));
  assert.equal(pad.buttons, 9);
  assert.equal(pad.held, false);
  const keyboard = JSON.parse(text(await call('emu_input', { kind: 'familyKeyboard' })));
  assert.equal(keyboard.connected, true);
  const typed = text(await call('emu_input', { kind: 'key', text: 'Hi!', downFrames: 1, upFrames: 1 }));
  assert.equal(JSON.parse(typed.split('\n\n')[0]).keys, 3);
  assert.equal(JSON.parse(text(await call('emu_input', { kind: 'releaseAll' }))).kind, 'releaseAll');

  const speed = JSON.parse(text(await call('emu_speed', { percent: 200, audio: 'fast' })));
  assert.equal(speed.speed, 200);
  assert.equal(speed.mode, 'fast');

  text(await call('emu_events', { action: 'start' }));
  text(await call('emu_profile', { action: 'start' }));
  const trace = JSON.parse(text(await call('emu_record', { action: 'start', kind: 'instruction', maxLines: 100 })));
  await call('emu_run', { frames: 2 });
  const events = text(await call('emu_events', {}));
  assert.ok(JSON.parse(events.split('\n\n')[0]).count > 0, events.slice(0, 200));
  const profile = JSON.parse(text(await call('emu_profile', { action: 'stop' })).split('\n\n')[0]);
  assert.ok(profile.entries.length > 0);
  const read = JSON.parse(text(await call('emu_record', { action: 'read', kind: 'instruction', maxLines: 5 })));
  assert.equal(read.id, trace.id);
  assert.equal(read.lines.length, 5);
  const traced = JSON.parse(text(await call('emu_record', { action: 'stop', kind: 'instruction' })));
  assert.ok(fs.existsSync(traced.file), traced.file);
  text(await call('emu_events', { action: 'stop' }));
  text(await call('emu_record', { action: 'start', kind: 'cdl' }));
  await call('emu_run', { frames: 1 });
  const cdl = JSON.parse(text(await call('emu_record', { action: 'stop', kind: 'cdl', file: 'nestest.cdl' })));
  assert.equal(fs.statSync(cdl.file).size, 16384);
  assert.ok(cdl.codeBytes > 0);

  assert.equal(JSON.parse(text(await call('emu_state', { action: 'save', name: '存档' }))).power, 'on');
  text(await call('emu_state', { action: 'load', name: '存档' }));
  text(await call('emu_power', { action: 'reset', kind: 'soft' }));
  JSON.parse(text(await call('emu_floppy', {})));
  JSON.parse(text(await call('emu_status', {})));
  // The tape deck answers through the media service, which may not serve it on this build.
  const tape = await call('emu_tape', {});
  if (tape.isError) assert.match(tape.content[0].text, /^media\.[A-Za-z]+：/);

  // A failing core method is a tool result, not a protocol error.
  const failed = await client.callTool({ name: 'emu_state', arguments: { action: 'load', name: 'none' } });
  assert.equal(failed.isError, true);
  assert.match(failed.content[0].text, /^runtime\.noState：/);

  await client.close();
  core.stdin.end();
  const code = await new Promise((resolve) => core.once('exit', resolve));
  assert.equal(code, 0);
});
