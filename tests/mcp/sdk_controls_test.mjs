// What the person and the one who sets up `tarvo mcp` keep in hand, through
// the protocol's official client against the local shop: the question
// before an order (declined: no order; accepted: the order), progress while
// the shop is slow, a read-only server, and questions turned off.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { ElicitRequestSchema } from '@modelcontextprotocol/sdk/types.js';
import { DEMO, TARVO, envFor, homeFor, startShop } from './shop.mjs';

let shop;
let baseUrl;
let home;
const clients = [];

// A client of a server started with `flags`; it takes questions, answering
// each with `answer(question)` and keeping the questions in `asked`.
async function connect(flags = [], answer = () => ({ action: 'decline' })) {
  const transport = new StdioClientTransport({ command: TARVO, args: ['mcp', ...flags], env: envFor(home), stderr: 'pipe' });
  const client = new Client({ name: 'tarvo-controls-test', version: '1.0.0' }, { capabilities: { elicitation: {} } });
  const asked = [];
  client.setRequestHandler(ElicitRequestSchema, async (request) => {
    asked.push(request.params);
    return answer(request.params);
  });
  await client.connect(transport);
  clients.push(client);
  return { client, asked };
}

async function setFaults(faults) {
  const answer = await fetch(new URL('/__admin/fault', baseUrl), { method: 'POST', body: JSON.stringify(faults) });
  assert.equal(answer.status, 200, await answer.text());
}

const ok = (result) => {
  assert.equal(result.isError, false, result.content[0].text);
  return result.structuredContent;
};

before(async () => {
  ({ shop, baseUrl } = await startShop(['--enable-faults']));
  home = homeFor(baseUrl);
  const login = spawnSync(TARVO, ['login', '--password-stdin'], {
    env: envFor(home), input: `${DEMO.email}\n${DEMO.password}\n`, encoding: 'utf8',
  });
  assert.equal(login.status, 0, login.stdout + login.stderr);
});

after(async () => {
  for (const client of clients) await client.close();
  shop?.kill();
  if (home) rmSync(home, { recursive: true, force: true });
});

test('an order waits for the person: declined, nothing is ordered; accepted, the order is placed', async () => {
  let yes = false;
  const { client, asked } = await connect([], () =>
    (yes ? { action: 'accept', content: { confirm: true } } : { action: 'decline' }));
  const orders = async () => ok(await client.callTool({ name: 'orders_list', arguments: {} })).orders.length;
  const cart = async () => ok(await client.callTool({ name: 'cart_view', arguments: {} })).items ?? [];
  const ordersBefore = await orders();
  const cartBefore = await cart();
  assert.ok(cartBefore.length > 0, 'the demo account starts with a cart line');

  const declined = await client.callTool({ name: 'checkout', arguments: { city: 'Bandung' } });
  assert.equal(declined.isError, true);
  assert.equal(declined.structuredContent.error.kind, 'declined');
  assert.match(declined.structuredContent.error.hint, /\S/);
  assert.equal(asked.length, 1);
  const question = asked[0];
  assert.deepEqual(question.requestedSchema.required, ['confirm']);
  assert.equal(question.requestedSchema.properties.confirm.type, 'boolean');
  for (const part of [cartBefore[0].product_id, 'Destination: Bandung', /Total: +Rp \d/, /Place this order\?$/])
    assert.match(question.message, part instanceof RegExp ? part : new RegExp(part.replace(/[/]/g, '\\/')));
  assert.equal(await orders(), ordersBefore, 'no order');
  assert.deepEqual(await cart(), cartBefore);

  const simulated = ok(await client.callTool({ name: 'checkout', arguments: { city: 'Bandung', dry_run: true } }));
  assert.equal(simulated.dry_run, true);
  assert.equal(asked.length, 1, 'a dry run is never asked about');

  yes = true;
  const placed = ok(await client.callTool({ name: 'checkout', arguments: { city: 'Bandung' } }));
  assert.match(placed.invoice_number, /\S/);
  assert.equal(asked.length, 2);
  assert.equal(await orders(), ordersBefore + 1);
});

test('a call that carries a progress token hears what it waits for while the shop is slow', async () => {
  const { client } = await connect();
  const heard = [];
  await setFaults({ latency_ms: 2500 });
  try {
    const result = await client.callTool({ name: 'search', arguments: { query: 'bor' } }, undefined, {
      onprogress: (progress) => heard.push(progress),
    });
    ok(result);
  } finally {
    await setFaults({ reset: true });
  }
  assert.ok(heard.length >= 1, 'progress before the answer');
  heard.forEach((progress, i) => {
    assert.equal(progress.message, 'Loading search results');
    if (i > 0) assert.ok(progress.progress > heard[i - 1].progress, 'progress rises');
  });
});

test('a read-only server lists and runs the reads alone', async () => {
  const { client } = await connect(['--read-only']);
  const { tools } = await client.listTools();
  const names = tools.map((tool) => tool.name);
  for (const name of ['search', 'orders_list', 'cart_view']) assert.ok(names.includes(name), name);
  for (const tool of tools) assert.equal(tool.annotations.readOnlyHint, true, tool.name);
  assert.ok(!names.includes('checkout') && !names.includes('cart_add'));
  await assert.rejects(client.callTool({ name: 'cart_add', arguments: { product_id: 'TM279' } }), /unknown tool/);
});

test('with --no-confirm nobody is asked, and the write is sent', async () => {
  const { client, asked } = await connect(['--no-confirm']);
  const product = ok(await client.callTool({ name: 'search', arguments: { query: 'bor' } })).results[0].id;
  ok(await client.callTool({ name: 'cart_add', arguments: { product_id: product } }));
  ok(await client.callTool({ name: 'cart_remove', arguments: { product_id: product } }));
  assert.equal(asked.length, 0);
  const cart = ok(await client.callTool({ name: 'cart_view', arguments: {} })).items ?? [];
  assert.ok(!cart.some((line) => line.product_id === product));
});
