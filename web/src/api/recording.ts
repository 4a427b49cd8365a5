// Recording and reminders.
import { call } from './call';
import type { Recording, RecordingRule, Reminder } from './types';

export const recordingApi = {
  recordNow: (channelId: string, durationSecs?: number | null, title?: string | null) =>
    call<string>('record_now', { channelId, durationSecs: durationSecs ?? null, title: title ?? null }),
  downloadVod: (kind: string, id: string) => call<string>('download_vod', { kind, id }),
  scheduleRecording: (channelId: string, title: string, start: number, stop: number) =>
    call<string>('schedule_recording', { channelId, title, start, stop }),
  stopRecording: (id: string) => call<null>('stop_recording', { id }),
  cancelRecording: (id: string) => call<null>('cancel_recording', { id }),
  deleteRecording: (id: string, deleteFile: boolean) => call<null>('delete_recording', { id, deleteFile }),
  listRecordings: (status: string | null) => call<Recording[]>('list_recordings', { status }),
  listRecordingRules: () => call<RecordingRule[]>('list_recording_rules'),
  saveRecordingRules: (rules: RecordingRule[]) => call<null>('save_recording_rules', { rules }),
  applyRecordingRules: () => call<number>('apply_recording_rules'),
  addReminder: (channelId: string, title: string, start: number, stop: number) =>
    call<string>('add_reminder', { channelId, title, start, stop }),
  listReminders: () => call<Reminder[]>('list_reminders'),
  deleteReminder: (id: string) => call<null>('delete_reminder', { id }),
};
