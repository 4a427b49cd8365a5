// File dialogs of the shell: open (files or a folder) and save.
import { invoke } from './transport';

export function open(options: Record<string, unknown> = {}) {
  return invoke<string | string[] | null>('plugin:dialog|open', { options: Object.freeze({ ...options }) });
}

export function save(options: Record<string, unknown> = {}) {
  return invoke<string | null>('plugin:dialog|save', { options: Object.freeze({ ...options }) });
}
