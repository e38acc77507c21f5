// The read-me's first JavaScript example and the output it shows after it.
//   node scripts/readme_example.mjs README.md FOLDER   writes FOLDER/play.mjs and FOLDER/expected.txt
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export function readmeExample(readme) {
  const code = readme.match(/```js\n([\s\S]*?)```/)[1];
  const output = readme.slice(readme.indexOf(code) + code.length).match(/prints\n\n```\n([\s\S]*?)```/)[1];
  return { code, output };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [readme, folder] = process.argv.slice(2);
  const { code, output } = readmeExample(readFileSync(readme, 'utf8'));
  writeFileSync(`${folder}/play.mjs`, code);
  writeFileSync(`${folder}/expected.txt`, output);
}
