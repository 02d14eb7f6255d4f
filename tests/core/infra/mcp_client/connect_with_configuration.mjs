// Connects the reference MCP client to the server named by a client configuration file, as a
// user's MCP client does with what they pasted: {"mcpServers": {NAME: {"type": "http", "url",
// "headers"}}}. Lists the tools and prints {"tools": count} on success; exits 1 with the reason
// otherwise.
//   node connect_with_configuration.mjs CONFIGURATION.json
import fs from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

try {
  const configuration = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
  const servers = Object.values(configuration.mcpServers ?? {});
  if (servers.length !== 1) throw new Error(`expected one server, got ${servers.length}`);
  const server = servers[0];
  if (server.type !== 'http') throw new Error(`not an HTTP server: ${server.type}`);
  const transport = new StreamableHTTPClientTransport(new URL(server.url), {
    requestInit: { headers: server.headers ?? {} },
  });
  const client = new Client({ name: 'pasted-configuration', version: '1' });
  await client.connect(transport);
  const { tools } = await client.listTools();
  await client.close();
  console.log(JSON.stringify({ tools: tools.length }));
  process.exit(0);
} catch (error) {
  console.log(`failed: ${error.message}`);
  process.exit(1);
}
