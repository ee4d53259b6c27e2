// ESLint over the page's modules (web/) and the page's tests and benchmark,
// run from the top of the tree:
//   tests/browser/node_modules/.bin/eslint -c tests/browser/eslint.config.mjs web
import js from '@eslint/js';
import globals from 'globals';

export default [
  { ignores: ['**/node_modules/**'] },
  {
    files: ['web/**/*.mjs'],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: globals.browser },
  },
  {
    files: ['tests/browser/**/*.mjs', 'bench/page.mjs'],
    ...js.configs.recommended,
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: { ...globals.node, ...globals.browser } },
  },
];
