// Reading and writing one settings key (dotted for sub-records). Every write
// merges into the store's newest copy and saves the whole record.
import { useCallback } from 'react';
import type { Settings } from '../../api';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { readPath, settingsWith } from './settingValues';

export function saveSetting(path: string, value: unknown) {
  return store.getState().setSettings((current: Settings) => settingsWith(current, path, value));
}

export function useSettingValue(path: string): unknown {
  return useAppStore((s) => readPath(s.settings, path));
}

export function useSetting(path: string): [unknown, (value: unknown) => void] {
  const value = useSettingValue(path);
  const set = useCallback((next: unknown) => void saveSetting(path, next), [path]);
  return [value, set];
}
